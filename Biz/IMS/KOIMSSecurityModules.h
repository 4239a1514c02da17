// The three small protocol modules beside the chat modules:
//
// ko::KOIMSSecurityModule ("security"): asks the server for a verify-code
// challenge ("verify") before a sensitive operation; the four texts of the
// challenge go back as "v_url", "v_time", "v_period" and "v_code" headers of
// the guarded request.
// ko::KOIMSCmModule ("cm"): the nudge of a chat partner, sent and received as
// "blk".
// ko::KOIMSKoDNSModule ("kodns"): the user's service endpoints and probe tasks
// ("query_endpoints_testtasks", an answer of Base64 over gzip over JSON), and
// the server's "refresh_notify" / "test_notify", handed on as events.
//
// None sets a time-out of its own, so each request waits the packet default.
//
// Thread affinity: no state; requests from any thread; completions run where
// the client completes; notifications on the client's inbound queue.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSResponseObject.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

// --- Security verify -------------------------------------------------------------
struct KOIMSSecurityObject {
    std::int32_t verifyCodeType = 0;  // "type"; 1 sends uid 0, 11 sends "uid2"
    std::optional<std::string> lid;   // "lid" when set
    std::int64_t friendUID = 0;       // "friend" when above 0
    std::int64_t uid2 = 0;            // "uid2" for type 11 when above 0

    static KOIMSSecurityObject securityObjectWithVerifyCodeType(std::int32_t type) {
        KOIMSSecurityObject object;
        object.verifyCodeType = type;
        return object;
    }
    // The "security" 2.0 "verify" request, "uid" = `uid` except for type 1.
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) const;
};

class KOIMSSecurityResult : public KOIMSResponseObject {
public:
    std::string url;
    std::string time;
    std::string period;
    std::string code;
};

class KOIMSSecurityModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "security";
    using VerifyResult = std::function<void(const std::shared_ptr<KOIMSSecurityResult>&, const Error&)>;

    explicit KOIMSSecurityModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {}

    // The code is not judged: the result carries it. An answer without body
    // sets the result's error and completes without one; a body that is not
    // XML sets it and completes with it too.
    void securityVerifyWithParam(const KOIMSSecurityObject& param, VerifyResult result);
    // The mapping of one answer (exposed for the readers' tests and fuzzing).
    static std::pair<std::shared_ptr<KOIMSSecurityResult>, Error> readVerifyAnswer(const KOIMSPacket& answer);
};

// --- Nudge -----------------------------------------------------------------------
// The headers of a nudge, request and notice alike.
struct KoIMSBlkFields {
    std::int64_t uid = 0;
    std::int64_t from = 0;
    std::int64_t sub_id = 0;
    std::int32_t chatType = 0;  // "type"
    std::int64_t to = 0;
    std::int64_t from_sub = 0;
    std::int64_t to_sub = 0;
};

struct KoIMSBlkRequestObject : KoIMSBlkFields {};

class KoIMSBlkNotifyObject : public KOIMSResponseObject, public KoIMSBlkFields {};

class KOIMSCmModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "cm";
    using ErrorResult = std::function<void(const Error&)>;

    // Serves "blk": an event whose data is a shared_ptr<KoIMSBlkNotifyObject>.
    explicit KOIMSCmModule(std::weak_ptr<IKOIMSClient> client);

    // No error for "Code" 200; else "com.zanto.ko" with the code.
    void queryBlkWithParam(const KoIMSBlkRequestObject& param, ErrorResult result);
};

// --- Endpoint query --------------------------------------------------------------
// The answer's domain; the error code -111 means the body did not decode.
inline constexpr const char* kKOIMSKoDNSErrorDomain = "com.zanto.ko.mac";
inline constexpr int kKOIMSKoDNSUndecodableCode = -111;
// The most the inflated endpoint data may hold.
inline constexpr std::size_t kKOIMSKoDNSMaxInflated = std::size_t{16} << 20;

// What the request reports of this machine. The caller (endpoint discovery)
// fills the environment from the session manager, `Environment` and
// `MiscHelper`; an empty text leaves its header out.
struct KOIMSKoDNSQueryRequest {
    std::int64_t updateTime = 0;
    std::int32_t networkStatus = -1;  // the session manager's getNetworkStatus()
    std::string networkName;          // the Wi-Fi name
    std::string visibleIp;            // dotted
    std::string device;               // the device description
    std::string clientver;            // the version in the server's format
    std::string internal;             // "true", "false" or "unknown"

    explicit KOIMSKoDNSQueryRequest(std::int64_t time = 0) : updateTime(time) {}
    // 1 "WIRED_LAN", 2 "WIFI", -1 "UNKNOWN", other "NO_NETWORK".
    static const char* getNetWorkType(std::int32_t status);
};

class KOIMSKoDNSModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "kodns";
    using EndpointResult = std::function<void(const std::optional<nlohmann::ordered_json>&, const Error&)>;

    // Serves "refresh_notify" (event without data) and "test_notify" (event
    // data: std::optional<ordered_json> of the body, none when not JSON).
    explicit KOIMSKoDNSModule(std::weak_ptr<IKOIMSClient> client);

    void queryKoDNSFromServer(const KOIMSKoDNSQueryRequest& param, EndpointResult callback);
    // Base64 -> gzip/zlib (capped at kKOIMSKoDNSMaxInflated) -> JSON object with
    // "updateTime"; else the error the request completes with.
    static std::pair<std::optional<nlohmann::ordered_json>, Error> decodeEndpointBody(std::string_view body);
};

}  // namespace ko
