// ko::KOIMSResponseObject: the base of parsed answers and notification
// payloads. It reads the response code ("Code", -1 when absent) itself;
// modules fill the server's error texts, an attached error, the list of
// parsed items and the time stamp where their answers carry them.
//
// Thread affinity: a value built by one thread and then handed on.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSPacket;
class XmlElement;

class KOIMSResponseObject {
public:
    KOIMSResponseObject() = default;
    // ackCode = the packet's response code.
    explicit KOIMSResponseObject(const KOIMSPacket& packet);
    virtual ~KOIMSResponseObject() = default;

    // The text to show for a failed answer: nothing for 200; otherwise
    // error_msg for simplified Chinese (language 1) and error_msg_en for any
    // other language. `language` defaults to the interface's.
    std::optional<std::string> errorMessages() const;
    std::optional<std::string> errorMessages(int language) const;

    // Copies the attributes of `element` into `changed`: for each name of the
    // four lists (texts, 64-bit numbers, 32-bit numbers, flags, in that
    // order) whose attribute exists, the converted value under the same name.
    static void parserStringValuesForNames(const std::vector<std::string>& stringNames,
                                           const std::vector<std::string>& longlongNames,
                                           const std::vector<std::string>& intNames,
                                           const std::vector<std::string>& boolNames,
                                           const XmlElement& element, nlohmann::ordered_json& changed);

    std::int32_t ackCode() const { return m_ackCode; }
    void setAckCode(std::int32_t code) { m_ackCode = code; }
    const std::optional<std::string>& error_msg() const { return m_errorMsg; }
    void setError_msg(std::optional<std::string> text) { m_errorMsg = std::move(text); }
    const std::optional<std::string>& error_msg_en() const { return m_errorMsgEn; }
    void setError_msg_en(std::optional<std::string> text) { m_errorMsgEn = std::move(text); }
    const std::optional<Error>& error() const { return m_error; }
    void setError(std::optional<Error> error) { m_error = std::move(error); }
    // The parsed items of answers that return a list (each a shared_ptr of the module's item type).
    const std::vector<std::any>& data() const { return m_data; }
    void setData(std::vector<std::any> data) { m_data = std::move(data); }
    std::int64_t timestamp() const { return m_timestamp; }
    void setTimestamp(std::int64_t timestamp) { m_timestamp = timestamp; }

private:
    std::int32_t m_ackCode = 0;
    std::optional<std::string> m_errorMsg;
    std::optional<std::string> m_errorMsgEn;
    std::optional<Error> m_error;
    std::vector<std::any> m_data;
    std::int64_t m_timestamp = 0;
};

}  // namespace ko
