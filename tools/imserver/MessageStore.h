// MessageStore: the loopback IM server's chat messages between its users,
// with server ids, offline queues, read positions and receipts.
//
//   s_basemsgid  (server ms << 20) | a 20-bit counter, one per message
//   s_msgid2     rising per conversation (one-to-one: the pair of users;
//                others: the chat id)
//
// `serve` answers one "msg" or "query" request of a logged-in user and says
// what to push to whom: "msg_notify" to the recipient (types 1 and 4: "to";
// group kinds: every member but the sender; queued for
// "get_offline_msg" while the recipient has no connection), "msg_sync" to the
// sender's other devices, and the notices of read acks, unread counts,
// receipts, deletion and recall. Offline pages are blobs of records
//   [8 zero bytes][u32 BE time][u32 BE length][packet]
// `pageSize` messages a page, code 210 while more follow, 200 on the last.
// "batch_get_diff_msgs" answers each chat of its contact_set with up to
// "limit_count" messages from "start_s_basemsgid" to "stop_s_basemsgid", each
// as Base64 of its "msg_notify" packet ("result" 210 and the next ids while
// more remain); "msg_calendar" answers one <day time msg_cnt> per UTC day of
// the window that has messages of the chat.
//
// Each method can be scripted (`script`): answered with a chosen code, held
// (no answer), or its connection dropped.
//
// Thread affinity: every member is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ko::imserver {

class ImServer;

class MessageStore {
public:
    using MillisecondClock = std::function<std::int64_t()>;
    // Whether a user has a connection now.
    using Presence = std::function<bool(const std::string& uid)>;

    struct Push {
        std::string uid;
        bool otherDevicesOnly = false;  // every connection of uid but the sender's
        std::string packet;
    };
    struct Served {
        std::optional<std::string> answer;  // none: held or not ours
        std::vector<Push> pushes;
        bool drop = false;  // close the sender's connection
    };
    struct Step {
        std::optional<int> code;  // answer with this code and no body
        bool hold = false;
        bool drop = false;
    };
    struct Ack {
        std::string uid;
        std::int64_t id = 0;
        std::int64_t sBasemsgid = 0;
        std::int64_t sMsgid2 = 0;
    };

    explicit MessageStore(MillisecondClock nowMs = {}, Presence online = {});

    void setPresence(Presence online);
    void setPageSize(std::size_t size);
    // The members of a group chat (the "to" of its messages); a group
    // message goes to every member but its sender.
    void setGroupMembers(const std::string& chatId, std::vector<std::string> members);
    void script(const std::string& method, Step step);

    // The answer and pushes for one request of `uid`; nothing for a packet
    // that is no request of "msg" or "query" or a method not served here.
    Served serve(const std::string& uid, std::string_view packet);

    // What the server saw: every msg_ack entry, and the offline queue's length.
    std::vector<Ack> acks() const;
    std::size_t ackCount() const;
    std::size_t offlineCount(const std::string& uid) const;
    bool isScriptedHold(const std::string& method) const;

    // Makes the store answer the "msg" and "query" requests of logged-in
    // users on `server` and push through its user directory; other requests
    // go on to the responders installed before.
    static void install(ImServer& server, std::shared_ptr<MessageStore> store);

    // One blob record holding `packet`.
    static std::string blobRecord(std::uint32_t time, std::string_view packet);
    // Padded Base64 of `bytes`, as history answers embed packets.
    static std::string base64(std::string_view bytes);

private:
    struct Message {
        std::int32_t type = 0;
        std::string from;
        std::string to;
        std::int64_t timeMs = 0;
        std::int64_t sBasemsgid = 0;
        std::int64_t sMsgid2 = 0;
        std::int64_t flag = 0;
        std::map<std::string, std::string> clientIds;  // basemsgid, msgid, subid, nextsubid
        std::string body;
        bool cancelled = false;
        std::set<std::string> deletedBy;
        std::map<std::string, std::int64_t> readBy;  // receipts: uid -> time
    };

    std::string notify(const Message& message, const char* method, std::int64_t taskId) const;
    Message* find(std::int64_t sBasemsgid, std::int64_t sMsgid2);

    MillisecondClock m_nowMs;
    Presence m_online;
    mutable std::mutex m_lock;  // guards the members below
    std::size_t m_pageSize = 100;
    std::map<std::string, Step> m_script;
    std::uint32_t m_counter = 0;
    std::map<std::string, std::int64_t> m_msgid2;  // per conversation
    std::vector<Message> m_messages;
    std::map<std::string, std::vector<std::string>> m_groups;   // chat id -> members
    std::map<std::string, std::vector<std::size_t>> m_offline;  // uid -> message indexes
    std::vector<Ack> m_acks;
};

}  // namespace ko::imserver
