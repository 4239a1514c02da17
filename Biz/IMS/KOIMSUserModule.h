// ko::KOIMSUserModule: the protocol module of the command word "user": the
// own profile and presence, the login-ready announcement, the profile query,
// the paged status data of the organisation, abilities and device
// registration, signing another client of the account off, server-kept
// settings and chat pinning; and the "user" notifications as events.
//
// Every request is one packet and one completion: the transport's error
// unchanged, or a response object with the answer's code (only login-ready
// judges the code). The status-data query pages through the public-account
// link, one page in flight, and blocks its caller until the last page.
// Completions are called only when given.
//
// Thread affinity: requests from any thread; the status-data query blocks its
// caller and is refused on the client's "dataQueue", where its own answers
// arrive. Completions run where the client completes. Notification handlers
// run on "dataQueue", possibly at once, and share no state.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class KOIMSObject;
class KOIMSResponseObject;
class KoIMSLoginReadyRequest;
class KoIMSUserGetDataRequest;
class KoIMSUserGetDataResponse;
class KoIMSUserKickoutRequest;
class KoIMSUserQueryResult;
class KoIMSUserQueryStatusDataResponse;
class KoIMSUserSetAbilityRequest;
class KoIMSUserSetDataRequest;
class KoIMSUserSetDeviceRequest;
class KoIMSUserSetRequest;
class KoIMSUserSetStatusRequest;
class KoIMSUserSetStickRequest;
class KoIMSUserCommListRequestBase;
class KoIMSUserCommListAppendRequest;
class KoIMSUserCommListModifyRequest;
class KoIMSUserCommListDeleteRequest;
class KoIMSUserCommListSyncRequest;
class KoIMSUserCommListAppendResponse;
class KoIMSUserCommListModifyResponse;
class KoIMSUserCommListDeleteResponse;
class KoIMSUserCommListSyncResponse;

class KOIMSUserModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "user";
    static constexpr const char* kLoginReadyErrorDomain = "com.zanto.ko.server.login_ready";

    using AckResult =
        std::function<void(const std::shared_ptr<KOIMSResponseObject>& response, const Error& error)>;
    using QueryResult =
        std::function<void(const std::shared_ptr<KoIMSUserQueryResult>& result, const Error& error)>;
    using StatusDataResult = std::function<void(
        const std::shared_ptr<KoIMSUserQueryStatusDataResponse>& response, const Error& error)>;
    using GetDataResult =
        std::function<void(const std::shared_ptr<KoIMSUserGetDataResponse>& response, const Error& error)>;

    explicit KOIMSUserModule(std::weak_ptr<IKOIMSClient> client);

    void userSetWithParam(const std::shared_ptr<KoIMSUserSetRequest>& param, AckResult result);
    // Status 5 (offline) sends nothing and completes at once with neither value.
    void userSetStatusWithParam(const std::shared_ptr<KoIMSUserSetStatusRequest>& param, AckResult result);
    // A code other than 200 comes with an error of kLoginReadyErrorDomain and that code.
    void userLoginReadyWithParam(const std::shared_ptr<KoIMSLoginReadyRequest>& param, AckResult result);
    void userQueryWithFields(const std::vector<std::string>& fields, QueryResult result);
    // Blocks until every page is read (or one fails); completes once.
    void userQueryStatusDataWithLastQtid(const std::string& lastQtid, const std::string& deviceMd5,
                                         StatusDataResult result);
    void userSetAbilityWithParam(const std::shared_ptr<KoIMSUserSetAbilityRequest>& param, AckResult result);
    void userSetDeviceWithParam(const std::shared_ptr<KoIMSUserSetDeviceRequest>& param, AckResult result);
    void userKickoutWithParam(const std::shared_ptr<KoIMSUserKickoutRequest>& param, AckResult result);
    void userSetDataWithParam(const std::shared_ptr<KoIMSUserSetDataRequest>& param, AckResult result);
    void userGetDataWithParam(const std::shared_ptr<KoIMSUserGetDataRequest>& param, GetDataResult result);
    void userSetStickWithParam(const std::shared_ptr<KoIMSUserSetStickRequest>& param, AckResult result);

    // --- Common lists kept by the server --------------------------------------------
    // Each sends "user" 1.0 with its method and the request's body and
    // completes with (answer, nothing) or (nothing, error). An answer whose
    // body cannot be read still completes as an answer, with its error() set;
    // the answer's code is the caller's to judge. "list_change" notices become
    // events carrying a KoIMSUserCommListChangeNotify.
    template <typename Response>
    using ListResult = std::function<void(const std::shared_ptr<Response>& response, const Error& error)>;
    void userCommListAppendWithParam(const std::shared_ptr<KoIMSUserCommListAppendRequest>& param,
                                     ListResult<KoIMSUserCommListAppendResponse> result);
    void userCommListModifyWithParam(const std::shared_ptr<KoIMSUserCommListModifyRequest>& param,
                                     ListResult<KoIMSUserCommListModifyResponse> result);
    void userCommListDeleteWithParam(const std::shared_ptr<KoIMSUserCommListDeleteRequest>& param,
                                     ListResult<KoIMSUserCommListDeleteResponse> result);
    void userCommListSyncWithParam(const std::shared_ptr<KoIMSUserCommListSyncRequest>& param,
                                   ListResult<KoIMSUserCommListSyncResponse> result);

    // The error of an answer body that cannot be read: code -1, failure
    // reason "<operation> parse xml failed.".
    static Error bodyParseError(std::string_view operation, std::string_view domain);

private:
    enum class AckKind { kPlain, kLoginReady };
    // Sends with a plain (or login-ready) acknowledgement wrapper.
    void sendWithAck(const char* operation, std::shared_ptr<KOIMSPacket> packet, AckKind kind,
                     AckResult result);
    // A fresh packet of the module's own writing, or null (the completion
    // already told) when the model or the client is missing.
    std::shared_ptr<KOIMSPacket> startPacket(const char* operation, bool hasParam, std::uint32_t ver,
                                             const char* method, const AckResult& result);

    // Sends a model that writes its own packet, with a plain acknowledgement.
    void sendSelfWriting(const char* operation, const char* method, const std::shared_ptr<KOIMSObject>& param,
                         AckResult result);

    void kickout(const std::shared_ptr<KOIMSPacket>& packet) const;
    void set_vip_notify2(const std::shared_ptr<KOIMSPacket>& packet) const;
    void set_data_notify(const std::shared_ptr<KOIMSPacket>& packet) const;

    // Common lists: one send-and-read for the four operations, and the notice.
    template <typename Response>
    void sendCommList(const char* operation, const char* method,
                      const std::shared_ptr<KoIMSUserCommListRequestBase>& param,
                      std::shared_ptr<Response> (*read)(const KOIMSPacket& answer),
                      ListResult<Response> result);
    void list_change(const std::shared_ptr<KOIMSPacket>& packet) const;
};

}  // namespace ko
