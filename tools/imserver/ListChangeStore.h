// ListChangeStore: the loopback IM server's scripted answers to a user's
// list-change queries ("query"):
//
//   get_list_change list_type 1 -> timestamp and mode headers; <result_set>
//                                  with change_set (one <info> per friend),
//                                  delete_set and unknown_set ("1;2")
//   get_list_change list_type 7 -> the recent chats from "page_start", at
//                                  most "page_size" of them, each <info> with
//                                  up to "latest_msg_count" <latest_msg body>
//                                  (Base64 of the packet); next_page_start is
//                                  where the next page starts, 0 on the last;
//                                  top_list/top_info when pins are set
//   get_op_list                 -> <op_set> with one <op> per operation from
//                                  "start", "page_size" a page, next_start
//                                  (0 on the last page) and timestamp
//
// A user with nothing scripted gets an empty answer with code 200; another
// list type gets 400. Other "query" methods go on to the responder
// installed before.
//
// Thread affinity: every member is safe from any thread.
#pragma once

#include "ServerPackets.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko::imserver {

class ImServer;

class ListChangeStore {
public:
    struct FriendsChange {
        std::string timestamp;  // the answer's "timestamp"
        bool listMode = false;  // "mode:list": the client fetches the whole list instead
        std::vector<ServerPackets::Attributes> changed;  // one <info> each ("id" first)
        std::vector<std::string> deleted;                // ids
        std::vector<std::string> unknown;                // ids
    };
    struct Chat {
        ServerPackets::Attributes attributes;  // "id", "type", positions and counts
        std::vector<std::string> latest;       // packets, newest last
    };
    struct RecentChats {
        std::string timestamp;
        std::vector<Chat> chats;
        std::optional<std::vector<ServerPackets::Attributes>> pinned;  // set: a top_list is sent
    };
    struct OpList {
        std::int64_t timestamp = 0;
        std::vector<ServerPackets::Attributes> ops;
    };

    void setFriendsChange(const std::string& uid, FriendsChange change);
    void setRecentChats(const std::string& uid, RecentChats chats);
    void setOpList(const std::string& uid, OpList ops);

    // The answer to one request of `uid`; none for a method not served here.
    std::optional<std::string> answer(const std::string& uid, const ServerRequest& request) const;

    // Answers the logged-in users' requests on `server`; the rest go on to
    // the "query" responder installed before.
    static void install(ImServer& server, std::shared_ptr<ListChangeStore> store);

private:
    std::string friendsAnswer(const std::string& uid, const ServerRequest& request) const;
    std::string recentChatsAnswer(const std::string& uid, const ServerRequest& request) const;
    std::string opListAnswer(const std::string& uid, const ServerRequest& request) const;

    mutable std::mutex m_lock;  // guards the members below
    std::map<std::string, FriendsChange> m_friends;
    std::map<std::string, RecentChats> m_recent;
    std::map<std::string, OpList> m_ops;
};

}  // namespace ko::imserver
