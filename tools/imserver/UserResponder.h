// UserResponder: the loopback IM server's answers to the "user" command and
// to the status-data "query" command.
//
//   every "user" method   Code:200 and no body, unless scripted per method:
//                         another code, no "Code" header at all, a body, or
//                         silence (no answer)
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

    // Makes `responder` the server's responder of "user" and "query".
    static void install(ImServer& server, std::shared_ptr<UserResponder> responder);

private:
    mutable std::mutex m_lock;  // guards the members below
    std::map<std::string, Script> m_scripts;
    std::map<std::string, StatusPage> m_pages;
    std::vector<Request> m_requests;
};

}  // namespace ko::imserver
