// LoginResponders: the loopback IM server's side of the client's own login
// stage: the verify request ("security" "verify"), the login request ("login"
// "login") and the logout ("login" "logout"), answered from an AccountBook.
//
//   auto login = LoginResponders::install(server, book);   // before clients connect
//   ... client logs in ...
//   login->records.waitUntil([](const LoginRecord& r) { return r.method == "login"; });
//
// Verify: an unknown "lid" gets the book's unknown-account code; a known one
// its "verify" code; 200 carries a fresh v_code, or none when the account
// wants a verification code typed by the user. Login: an unknown account or a
// password other than md5hex(md5hex(password)) gets 402; a missing or wrong
// "v_code" for an account that wants one gets 410; else the account's "login"
// code. A 200 answer carries the account's uid as imid, fresh tokens and the
// session id of the link's handshake, so a reconnect can take the fast path.
// A 404 answer carries the failure hints. Logout is recorded, never answered.
// Every request, answered or not, is recorded.
#pragma once

#include "AccountBook.h"
#include "ImServer.h"
#include "RecordLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ko::imserver {

struct ServerRequest;

// One login-stage request as the server met it.
struct LoginRecord {
    int connection = 0;
    std::string method;     // "verify", "login" or "logout"
    std::string account;    // verify: its "lid"; login: the user's "account"; logout: the logged-in one
    uint32_t seq = 0;       // the request's sequence number
    int code = 0;           // the answer's code; Account::kSilence when none was sent
    std::string sessionId;  // login 200: the id handed out; logout: the id it named
};

// The responders run on the server's I/O thread; accounts, records and the
// clock setter are safe from any thread.
class LoginResponders : public std::enable_shared_from_this<LoginResponders> {
public:
    // Seconds since the epoch, for the answers' server_time and v_time.
    using Clock = std::function<int64_t()>;

    explicit LoginResponders(AccountBook accounts);

    // Installs the "security" and "login" responders on `server`; they hold
    // the returned object.
    static std::shared_ptr<LoginResponders> install(ImServer& server, AccountBook accounts);

    AccountBook& accounts() { return m_accounts; }
    void setClock(Clock clock);
    // The account logged in on `connection`; empty when none.
    std::string loggedInAccount(int connection) const;

    kotest::RecordLog<LoginRecord> records;

    // The responders themselves, for a server that routes words on its own.
    void onSecurity(ImServerConnection& connection, const ReceivedFrame& frame);
    void onLogin(ImServerConnection& connection, const ReceivedFrame& frame);

private:
    // The record of a request and the answer to send (empty: none).
    struct Outcome {
        LoginRecord record;
        std::string answer;
    };
    Outcome verify(ImServerConnection& connection, const ServerRequest& request);
    Outcome login(ImServerConnection& connection, const ServerRequest& request);
    Outcome logout(ImServerConnection& connection, const ServerRequest& request);
    // Records the request, then sends its answer with the request's log id.
    void finish(ImServerConnection& connection, const ReceivedFrame& frame, Outcome outcome);
    int64_t now() const;

    AccountBook m_accounts;
    mutable std::mutex m_mutex;  // guards the members below
    Clock m_clock;
    std::map<int, std::string> m_loggedIn;  // connection -> account
};

}  // namespace ko::imserver
