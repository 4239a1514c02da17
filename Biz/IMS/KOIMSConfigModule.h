// ko::KOIMSConfigModule: the protocol module of the command word "config",
// which fetches the server's dynamic configuration for the signed-in user,
// and the owner of the client's "log" command (short usage and diagnostic
// lines for the IM server).
//
// The answer to get_dynamic_config becomes a KOIMSResponseObject whose data()
// holds exactly five nlohmann::ordered_json dictionaries, in this order:
//
//   0 basic items        groupfile, mac_family_win_pop, unitysearch, msg_cancel,
//                        relay, http_detect, kchat, relogin, risk_msg
//   1 file items         tarn
//   2 call time-outs     voip (all 22 keys, always)
//   3 telephone items    pstn
//   4 meeting patterns   voip_invite_meeting
//
// Values are texts as the server sent them; defaults fill in missing
// attributes (readDynamicConfig has the table). The tag of the last answer is
// remembered and sent with the next request.
//
// Thread affinity: requests from any thread; the completion (and with it the
// tag update and the reading) runs where the client completes. cTag is
// guarded and may be read from anywhere.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSResponseObject;
class XmlElement;

class KOIMSConfigModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "config";
    static constexpr const char* kLogCommand = "log";
    // The deployment setting of the default media server ("media_server_ip_list").
    static constexpr const char* kMediaServerSetting = "biz.media_server_ip_list";
    enum Dictionary : std::size_t { kBasic = 0, kFile, kCallTimeouts, kTelephone, kMeetingPatterns, kCount };

    using ConfigResult =
        std::function<void(const std::shared_ptr<KOIMSResponseObject>& response, const Error& error)>;

    // `mediaServer` is the default of "media_server_ip_list"; none: the deployment's.
    explicit KOIMSConfigModule(std::weak_ptr<IKOIMSClient> client,
                               std::optional<std::string> mediaServer = std::nullopt);

    // Sends config/get_dynamic_config (2.0) with the remembered tag. A link
    // error reaches the completion unchanged and keeps the tag; an answer
    // replaces the tag (with the empty text when it has none) and completes
    // with a response: the five dictionaries, or, for a body that is no XML,
    // an error of code -1 and no data. A missing completion is tolerated.
    void configGetDynamicConfig(ConfigResult completion);

    // Sends the text as log/LocalLog (1.0) without completion, only while the
    // link is connected; otherwise the text is dropped.
    void sendLog(const std::string& text);
    // One statistic line: "op=<op> <detail> platform=4 account=<name>
    // zantoer=<0|1> ver=<server version> logtime=<yyyy-MM-dd-HH:mm:ss:SSS>".
    void sendLog(const std::string& op, const std::string& detail, const std::string& userName);
    // "op=<op> data=<params as JSON>"; when the parameters give no JSON text an
    // ERROR line is written and nothing is sent.
    void sendLog(const std::string& op, const nlohmann::ordered_json& params);

    std::string cTag() const;
    void setCTag(std::string tag);

    // The five dictionaries read from the root element of an answer body.
    static std::vector<nlohmann::ordered_json> readDynamicConfig(const XmlElement& root,
                                                                 const std::string& mediaServer);

private:
    struct TagBox {
        mutable std::mutex lock;
        std::string tag;
    };
    const std::shared_ptr<TagBox> m_tag = std::make_shared<TagBox>();
    const std::string m_mediaServer;
};

}  // namespace ko
