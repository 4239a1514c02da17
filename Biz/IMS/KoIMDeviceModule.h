// ko::KoIMDeviceModule: the protocol module of the command word "device",
// through which the client drives meeting-room terminals (the video box and
// the TV terminal) by way of the IM server.
//
//   box request     device 2.0, method "event", auth_token; the body
//                   <device type func_id func_type data="{"imids":[..],"phones":[..]}"></device>
//   device event    device 3.0, the same headers; the body
//                   <device type func_id func_type func_seq func_fromuid data="<Base64 JSON>"/>
//
// A device event is acknowledged by the server and answered later by the
// terminal with an "event_notify" whose "func_seq" names the request. Its
// callback runs once: with the terminal's answer, or with a record of
// responseType 500 when the acknowledgement fails or no answer comes within
// the packet's time-out. Whoever takes the pending entry out of the table
// (under its lock) is the one that calls. A notice nobody waits for becomes a
// server event.
//
// Thread affinity: requests are built and sent on the caller's thread;
// completions run where the client completes them; time-outs fire on
// "DeviceCallBackDispatchQueue"; notices arrive on the client's inbound
// queue. The pending table is safe from any thread.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/interfaces/KoBMDeviceRecords.h"
#include "platform/Clock.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class ILocalizedStrings;
class OperationQueue;
class TimeoutableCallback;
class XmlElement;

// A request to a box: a call with members or a status check.
class KoIMSKoboxCallRequest {
public:
    std::uint64_t deviceType = 0;
    std::uint64_t funcId = 0;
    std::uint64_t funcType = 0;
    std::vector<std::int64_t> uids;
    std::vector<std::string> phones;
    std::string method;  // kept, never sent
    std::string authToken;

    static std::shared_ptr<KoIMSKoboxCallRequest> requestWithDeviceType(
        std::uint64_t deviceType, std::uint64_t funcId, std::uint64_t funcType,
        std::vector<std::int64_t> uids, std::vector<std::string> phones, std::string authToken);
    // The box packet with the sequence number given.
    std::shared_ptr<KOIMSPacket> getRequestPacketWithClient(std::uint32_t seq) const;
};

// A parsed device answer or notice.
class KoIMSKoDeviceResponse : public KOIMSResponseObject {
public:
    std::string method;
    std::string authToken;
    std::int64_t headerCode = 0;
    std::uint64_t deviceType = 0, funcId = 0, funcType = 0;
    std::uint32_t funcSeq = 0;
    std::int64_t res_code = 0;
    std::string res_message;
    std::shared_ptr<KoBMDeviceEventNotify> eventNotify;

    // The headers, then the body's "device" element; nothing when the body
    // is there but no XML. `chinese`: take "res_msg" over "res_i18n_msg"
    // (default: the interface language).
    static std::shared_ptr<KoIMSKoDeviceResponse> responseWithPacket(
        const KOIMSPacket& packet, std::optional<bool> chinese = std::nullopt);
    static std::shared_ptr<KoBMDeviceEventNotify> parseEventNotify(const KoIMSKoDeviceResponse& response,
                                                                   const XmlElement& deviceXMLNode);
    // Base64 text of a UTF-8 JSON dictionary; nothing when it holds none.
    static std::optional<nlohmann::ordered_json> decodeFuncDataString(std::string_view text);
};

class KoIMDeviceModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "device";  // IMP_DEVICE_CMD
    static constexpr const char* kCallBackQueueName = "DeviceCallBackDispatchQueue";
    static constexpr const char* kBoxFailureReason = "createAudioChatUseKoboxWithRequest failed.";

    using BoxResult =
        std::function<void(const std::shared_ptr<KoIMSKoDeviceResponse>& response, const Error& error)>;
    using DeviceCallback = std::function<void(const std::shared_ptr<KoBMDeviceResponseObject>& answer)>;

    struct Options {
        std::shared_ptr<Clock> clock;                      // times the pending answers; none: the default
        std::shared_ptr<const ILocalizedStrings> strings;  // error texts; none: the keys themselves
    };

    explicit KoIMDeviceModule(std::weak_ptr<IKOIMSClient> client, Options options = {});
    ~KoIMDeviceModule() override;

    void createAudioChatUseKoboxWithRequest(const KoIMSKoboxCallRequest& request, BoxResult result);
    void checkKoBoxStatusWithRequest(const KoIMSKoboxCallRequest& request, BoxResult result);
    void koDeviceEventRequest(const KoBMDeviceEventRequest& request, DeviceCallback callback);

    // The error of an answer code: none for 200; the table's key as domain.
    std::optional<Error> getErrorFromResponseCode(std::int64_t code) const;
    // Takes the pending entry of the response's func_seq and hands it the
    // answer; false when no request waited for it.
    bool processEventNotifyCallBack(const KoIMSKoDeviceResponse& response);

    // The packet of a device-event request.
    static std::shared_ptr<KOIMSPacket> deviceEventPacket(const KoBMDeviceEventRequest& request,
                                                          std::uint32_t seq, std::int64_t fromUid);
    std::size_t pendingCount() const;
    // Returns once the time-outs already fired have run.
    void waitForTimeouts() const;

private:
    struct Pending {
        DeviceCallback callback;
        std::shared_ptr<TimeoutableCallback> timeout;
    };
    // The pending answers by sequence number; every access takes the lock.
    struct SendingCache {
        std::mutex lock;
        std::map<std::uint32_t, std::shared_ptr<Pending>> entries;
        std::shared_ptr<Pending> take(std::uint32_t seq);
    };

    void sendBoxRequest(const KoIMSKoboxCallRequest& request, BoxResult result);
    void cacheDeviceCallBack(DeviceCallback callback, const KOIMSPacket& packet);
    void event_notify(const std::shared_ptr<KOIMSPacket>& packet);
    std::string localized(const std::string& key) const;
    static std::shared_ptr<KoBMDeviceResponseObject> failureRecord();

    const std::shared_ptr<SendingCache> m_deviceSendingCache = std::make_shared<SendingCache>();
    const std::shared_ptr<OperationQueue> m_callBackDispatchQueue;
    const std::shared_ptr<Clock> m_clock;
    const std::shared_ptr<const ILocalizedStrings> m_strings;
};

}  // namespace ko
