// ko::KOIMSContactModule: the protocol module of the command word "contact":
// profile queries ("query" 4.0) and the profile notifications "notify" and
// "active_notify"; presence (the online list through "query", the paged
// "queryonline"), the current user's signed-in devices ("query" 3.0) and the
// device-list notification "multi_client_notify", raised as an event of the
// module "komulitclient".
//
// A device is this one (`isLocal`) when its "device" text equals the client's
// device name; a device-list notice without a "device" text falls back to
// "platform 4", the kind of this client.
//
// Thread affinity: no state; requests from any thread; completions run where
// the client completes; notifications on the client's inbound queue.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSResponseObject.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class XmlElement;

struct KOIMSConQueryObject {
    std::optional<std::vector<std::string>> queryFields;  // none or empty: the default list
    std::optional<std::vector<std::int64_t>> uids;
    std::optional<std::vector<std::string>> zantoid;
    std::optional<std::vector<std::int64_t>> timestamps;
    std::optional<std::vector<std::string>> phones;
    bool shouldQueryMonicker = false;

    static const std::vector<std::string>& defaultQueryFields();
    // The "contact" 4.0 "query" request (no "from_platform").
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) const;
};

class KoIMSContactResponse : public KOIMSResponseObject {};  // data(): shared_ptr<KoIMSContactResult>

class KoIMSContactResult : public KOIMSResponseObject {
public:
    std::int64_t imid = 0;
    std::optional<std::string> zantoid;
    std::int32_t status = 0;
    std::optional<std::string> personal_comment;
    std::optional<std::string> nickname;
    std::optional<std::string> monicker;
    std::optional<std::string> head;
    bool has_camera = false;
    bool is_ipad = false;
    std::int32_t platform = 0;
    std::int64_t friendly_level = 0;
    std::optional<std::string> name;
    std::optional<std::string> homepage;
    std::optional<std::string> birthday;
    std::optional<std::string> personal_desc;
    std::int32_t info_open_level = 0;
    std::optional<std::string> email;
    bool email_fixed = false;
    std::int32_t sex = 0;
    std::optional<std::string> music;
    std::uint32_t cli_type = 0;
    std::optional<std::string> cli_ver;  // attribute "cli_version"
    std::int32_t psp_status = 0;
    std::optional<std::string> vitality;
    std::uint32_t friend_relation = 0;
    std::int32_t friendee_relation = 0;
    std::optional<std::string> show_name;
    std::uint32_t show_name_type = 0;
    std::uint32_t zantoer_info = 0;
    std::uint32_t corp_relation = 0;
    std::optional<std::string> phone;
    std::optional<std::string> req_phone;
    std::int32_t tmsg_policy = 0;
    std::optional<std::string> wealth;  // never sent
    std::optional<std::vector<std::string>> changedProperties;

    void getValueFromXMLElement(const XmlElement& element);
    // A remark item (biz_type 1, biz_id 1, non-empty biz_data), else "monicker".
    static std::optional<std::string> monickerString(const XmlElement& element);
};

class KoIMSOnlineResult : public KOIMSResponseObject {
public:
    std::int64_t imid = 0;
    std::int32_t status = 0;
    std::int32_t platform = 0;
    std::uint32_t cli_type = 0;
    bool is_ipad = false;
};

class KoIMSOnlineListResponse : public KOIMSResponseObject {
public:
    std::optional<std::map<std::int64_t, std::shared_ptr<KoIMSOnlineResult>>> onlineDict;
};

struct KoIMSConQueryOnlineObject {
    std::int64_t lastid = 0;
    std::uint32_t count = 0;
};

class KoIMSConQueryOnlineResult : public KOIMSResponseObject {
public:
    std::optional<std::vector<std::int64_t>> online;
    void getValueFromXMLElement(const XmlElement& element);
};

class KoIMSConDeviceResouce : public KOIMSResponseObject {
public:
    std::int32_t platform = 0;
    std::int64_t time = 0;
    std::optional<std::string> device;
    std::optional<std::string> location;
    std::int32_t realStatus = 0;
    bool is_ipad = false;
    bool isLocal = false;

    void getValueFromXMLElement(const XmlElement& element);
};

class KOIMSContactModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "contact";
    static constexpr const char* kMultiClientModule = "komulitclient";
    template <typename Response>
    using Result = std::function<void(const std::shared_ptr<Response>& response, const Error& error)>;

    explicit KOIMSContactModule(std::weak_ptr<IKOIMSClient> client);

    void contactQureyWithParam(const KOIMSConQueryObject& param, Result<KoIMSContactResponse> result);
    void contactQureyOnlineList(const std::vector<std::int64_t>& uids,
                                Result<KoIMSOnlineListResponse> callback);
    void contactQureyOnlineWithParam(const KoIMSConQueryOnlineObject& param,
                                     Result<KoIMSConQueryOnlineResult> result);
    // data(): shared_ptr<KoIMSConDeviceResouce> each.
    void contactQureyOnlineDeviceWithResult(Result<KOIMSResponseObject> result);

    void notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void multi_client_notify(const std::shared_ptr<KOIMSPacket>& packet) const;

    // The answer readers (exposed for the tests and fuzzing); each gives the
    // response and the completion's error.
    static std::pair<std::shared_ptr<KoIMSContactResponse>, Error> readQueryAnswer(const KOIMSPacket& answer);
    static std::pair<std::shared_ptr<KoIMSOnlineListResponse>, Error> readOnlineListAnswer(
        const KOIMSPacket& answer);
    static std::pair<std::shared_ptr<KoIMSConQueryOnlineResult>, Error> readQueryOnlineAnswer(
        const KOIMSPacket& answer);
    static std::pair<std::shared_ptr<KOIMSResponseObject>, Error> readDeviceAnswer(
        const KOIMSPacket& answer, const std::string& deviceName);
};

}  // namespace ko
