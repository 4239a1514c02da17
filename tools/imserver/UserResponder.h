// UserResponder: the loopback IM server's answers to the "user" command and
// to the status-data "query" command.
//
//   every "user" method   Code:200 and no body, unless scripted per method:
//                         another code, no "Code" header at all, a body, or
//                         silence (no answer)
//   list_append, list_item_modify, list_item_delete, list_sync
//                         answered from a per-user store of common lists
//                         (flag, time stamp, entries); a change bumps the
//                         list's flag and pushes "list_change" to the user's
//                         other connections
//   "query" query_status_data
//                         one page per "qtid" from the page table: has_next,
//                         next_qtid and one `event` child per entry; an
//                         unknown qtid gets Code:404
//
// Every request is recorded (first line, header lines in order, body, and
// whether it came on the public-account link); answers go back on the link
// the request came on. Pushes are built with notice().
//
// Thread affinity: every member is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko::imserver {

class ImServer;

class UserResponder {
public:
    struct Script {
        enum Reply { kCode, kNoCode, kSilence } reply = kCode;
        int code = 200;
        std::string body;
    };
    struct StatusPage {
        bool hasNext = false;
        std::string nextQtid;  // empty: no attribute
        std::vector<std::string> eventKeys;
    };
    struct Request {
        std::string firstLine;
        std::vector<std::string> headers;  // "name:value", in wire order
        std::string body;
        bool publicAccount = false;
    };

    void script(const std::string& method, Script script);
    void setStatusPages(std::map<std::string, StatusPage> pages);

    // The answer to one request of "user" or "query"; nothing for silence,
    // another command or an unreadable packet.
    std::optional<std::string> answer(std::string_view packet, bool publicAccount = false);
    std::vector<Request> requests() const;

    // A "user" notice (kind N) with `method`, header lines "name:value" and body.
    static std::string notice(const std::string& method, const std::vector<std::string>& headers,
                              const std::string& body);

    // One common list of one user as the store keeps it.
    struct ListEntry {
        std::int64_t id = 0;
        std::string uniqueId;
        std::string data;
    };
    struct CommonList {
        std::int64_t flag = 0;
        std::int64_t timestamp = 0;
        std::vector<ListEntry> entries;
        std::int64_t nextId = 1;
    };
    struct ListOutcome {
        std::string answer;
        std::optional<std::string> notice;  // "list_change" for the user's other connections
    };
    // The answer of a list method of `uid`; nothing when the packet is no
    // "user" list request. A body that is no list gets Code:400.
    std::optional<ListOutcome> answerList(const std::string& uid, std::string_view packet);
    CommonList commonList(const std::string& uid, std::int32_t listType) const;

    // Makes `responder` the server's responder of "user" and "query".
    static void install(ImServer& server, std::shared_ptr<UserResponder> responder);

private:
    mutable std::mutex m_lock;  // guards the members below
    std::map<std::string, Script> m_scripts;
    std::map<std::string, StatusPage> m_pages;
    std::vector<Request> m_requests;
    std::map<std::pair<std::string, std::int32_t>, CommonList> m_lists;  // by uid and list type
};

}  // namespace ko::imserver
