// ko::KOIMSQueryModule: the protocol module of the command word "query": the
// pages of offline messages ("get_offline_msg"), of one chat's missed
// messages ("get_diff_msgs") and of public-account messages and events
// ("get_msg_list", over the public-account link), and "sysmsg", whose answer
// is dropped. The notification "offline_msg_notify" is accepted and ignored.
//
// Paging: code 210 means more pages follow, 200 that this is the last page;
// the caller echoes `offlineType`, `offlineId`, `lastTime` and `lastID` (or
// `nextMId`) into the next request.
//
// Offline-message blob, the body of the three page answers: records back to
// back, integers big-endian:
//   [8 bytes, not read][u32 time][u32 length L][L bytes: one text packet]
// The readers parse each packet straight out of the blob (no copy per
// record) and never read past its end.
//
// Thread affinity: no state; requests may come from any thread; completions
// run where the client completes. The readers touch only their arguments.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KoIMSQueryHistory.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class KOIMSPacket;

// One record of a blob.
struct KoIMSOfflineMsgInfo {
    std::uint32_t offlineTime = 0;
    std::shared_ptr<KOIMSPacket> imPacket;
};

struct KoIMSGetOfflineMsgRequestObject {
    std::int32_t chatType = 0;     // not sent
    std::int32_t offlineType = 0;  // 1: offlineId as "gid", 3: as "tid", else no id header
    std::int64_t offlineId = 0;
    std::int64_t gid = 0;  // not sent
    std::int64_t startTime = 0;
    std::int64_t startID = 0;
};

class KoIMSGetOfflineMsgResult : public KOIMSResponseObject {
public:
    std::int32_t chatType = 0;
    std::int32_t offlineType = 0;
    std::int64_t offlineId = 0;
    std::int64_t gid = 0;
    std::int64_t lastTime = 0;
    std::int64_t lastID = 0;
    std::string messageData;

    // Appends one record per readable packet; true when the whole blob was
    // walked, false (earlier records kept, the fault logged) when it ends
    // inside a record. A record whose packet does not parse is skipped.
    static bool extractOfflineMsgPacket(std::string_view blob, std::vector<KoIMSOfflineMsgInfo>& records);
};

struct KoIMSGetPublicOfflineMsgRequest {
    std::int64_t type = 0;
    std::int64_t chatId = 0;
    std::int64_t startMId = 0;
    std::int64_t orderType = 0;
    std::int64_t size = 0;
};

class KoIMSGetPublicOfflineMsgResult : public KOIMSResponseObject {
public:
    std::int64_t nextMId = 0;

    // The records of a public-account blob in order: a KOIMSEventImpl
    // (data: the packet) for each "event" packet, a KoIMSOfflineMsgInfo for
    // each "msg" packet, nothing for others. A damaged tail ends the walk silently.
    static std::vector<std::any> extractPublicOfflineMsgFromPacket(std::string_view blob);
};

struct KoIMSGetDiffMsgsRequest {
    std::int32_t type = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_msg_id = 0;
    std::int64_t end_msg_id = 0;
    std::int64_t start_s_basemsgid = 0;
    std::int64_t end_s_basemsgid = 0;
    std::int32_t page_size = 0;
    std::string bind_device_id;
    std::string bind_key;
    bool bind = false;  // whether the two bind attributes are sent
};

class KOIMSQueryModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "query";

    using OfflineResult =
        std::function<void(const std::shared_ptr<KoIMSGetOfflineMsgResult>& result, const Error& error)>;
    using PublicOfflineResult = std::function<void(
        const std::shared_ptr<KoIMSGetPublicOfflineMsgResult>& result, const Error& error)>;

    // Also makes the packet log show offline pages as one description line
    // per embedded message.
    explicit KOIMSQueryModule(std::weak_ptr<IKOIMSClient> client);

    void queryGetOfflienMsgWithParam(const KoIMSGetOfflineMsgRequestObject& param, OfflineResult result);
    void queryGetDiffMsgsWithParam(const KoIMSGetDiffMsgsRequest& param, OfflineResult result);
    // Over the public-account link; "Server"/-1 when it is down.
    void queryGetPubAccountOfflineMsgWithParam(const KoIMSGetPublicOfflineMsgRequest& param,
                                               PublicOfflineResult result);
    void querySysmsgWithType(std::int32_t page);

    // --- History sync, calendar, list changes, operation lists (KOIMSQueryHistory.cpp) ---
    // Completions get what the readers of KoIMSQueryHistory.h return; a
    // transport error arrives unchanged with no response.
    template <typename Response>
    using HistoryResult = std::function<void(const std::shared_ptr<Response>& response, const Error& error)>;

    // "batch_get_diff_msgs" 1.1, built and sent on a worker.
    void queryBatchGetDiffMsgsWithParam(
        const KoIMSBatchGetDiffMsgsRequestObject& param,
        const std::vector<KoIMSBatchGetDiffMsgsRequestContactItemObject>& batchQueryContactArray,
        HistoryResult<KoIMSBatchGetDiffMsgsResult> result);
    // "msg_calendar" 1.1, built and sent on a worker.
    void queryGetMsgCalendarWithParam(const KoIMSGetMsgCalendarRequestObject& param,
                                      HistoryResult<KoIMSGetMsgCalendarResult> result);
    void queryGetContactStatusWithParam(const KoIMSGetContactStatusRequest& param,
                                        HistoryResult<KoIMSQueryGetContactStatusResponse> result);
    void queryGetFriendsListChange(const KoIMSGetFriendsListChangeRequestObject& param,
                                   HistoryResult<KoIMSGetFriendListChangeResponse> result);
    void queryGetLatestContactsListChange(const KoIMSGetLatestContactsListChangeRequestObject& param,
                                          HistoryResult<KoIMSGetLatestContactsChangeResult> result);
    void queryGetOpList(const KoIMSGetOpListRequest& param, HistoryResult<KoIMSGetOpListResponse> result);

    // The request packets (exposed for the tests).
    static std::shared_ptr<KOIMSPacket> batchGetDiffMsgsPacket(
        std::uint32_t seq, std::int64_t uid, const KoIMSBatchGetDiffMsgsRequestObject& param,
        const std::vector<KoIMSBatchGetDiffMsgsRequestContactItemObject>& items);
    static std::shared_ptr<KOIMSPacket> msgCalendarPacket(std::uint32_t seq, std::int64_t uid,
                                                          const KoIMSGetMsgCalendarRequestObject& param);

    // The log lines of an offline page's body: one description per embedded message.
    static std::vector<std::string> describeOfflineMessages(std::string_view blob);

private:
    static std::shared_ptr<KOIMSPacket> request(IKOIMSClient& owner, const char* method, std::uint32_t ver);
};

}  // namespace ko
