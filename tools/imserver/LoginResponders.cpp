// The login stage as the IM server plays it. The password check hashes with
// OpenSSL here rather than with the client's own routine, so the client's
// md5hex(md5hex(password)) is checked against an independent computation.
// Tokens and verification codes are random per answer; nothing secret is
// written anywhere but into the answer itself.
#include "LoginResponders.h"

#include "ImServerConnection.h"
#include "KoCoreTypes.h"
#include "ServerPackets.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pugixml.hpp>

#include <chrono>

namespace ko::imserver {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string md5hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return hex(digest, length);
}

std::string token(std::size_t bytes = 16) {
    std::vector<unsigned char> raw(bytes);
    RAND_bytes(raw.data(), static_cast<int>(raw.size()));
    return hex(raw.data(), raw.size());
}

// The "user" element's attributes of a login request body; empty when the
// body is not a login document.
std::map<std::string, std::string> userOf(const std::string& body) {
    std::map<std::string, std::string> out;
    pugi::xml_document doc;
    if (!doc.load_string(body.c_str())) return out;
    for (const pugi::xml_attribute& a : doc.child("login").child("user").attributes())
        out.emplace(a.name(), a.value());
    return out;
}

LoginRecord recordOf(const ImServerConnection& connection, const char* method, const ServerRequest& request) {
    LoginRecord record;
    record.connection = connection.id();
    record.method = method;
    record.seq = request.header.sequence();
    return record;
}

}  // namespace

LoginResponders::LoginResponders(AccountBook accounts) : m_accounts(std::move(accounts)) {}

std::shared_ptr<LoginResponders> LoginResponders::install(ImServer& server, AccountBook accounts) {
    auto responders = std::make_shared<LoginResponders>(std::move(accounts));
    server.setResponder("security", [responders](ImServerConnection& c, const ReceivedFrame& f) {
        responders->onSecurity(c, f);
    });
    server.setResponder(
        "login", [responders](ImServerConnection& c, const ReceivedFrame& f) { responders->onLogin(c, f); });
    return responders;
}

void LoginResponders::setClock(Clock clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

int64_t LoginResponders::now() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_clock) return m_clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LoginResponders::loggedInAccount(int connection) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_loggedIn.find(connection);
    return found == m_loggedIn.end() ? std::string() : found->second;
}

void LoginResponders::onSecurity(ImServerConnection& connection, const ReceivedFrame& frame) {
    const std::optional<ServerRequest> request = ServerRequest::parse(frame.packet);
    if (!request || request->header.type() != kocore::IMPacketHeader::kTypeRequest ||
        request->method() != "verify")
        return;
    finish(connection, frame, verify(connection, *request));
}

void LoginResponders::onLogin(ImServerConnection& connection, const ReceivedFrame& frame) {
    const std::optional<ServerRequest> request = ServerRequest::parse(frame.packet);
    if (!request || request->header.type() != kocore::IMPacketHeader::kTypeRequest) return;
    if (request->method() == "login")
        finish(connection, frame, login(connection, *request));
    else if (request->method() == "logout")
        finish(connection, frame, logout(connection, *request));
}

void LoginResponders::finish(ImServerConnection& connection, const ReceivedFrame& frame, Outcome outcome) {
    const bool isLogin = outcome.record.method == "login";
    records.add(std::move(outcome.record));  // first: a client that saw the answer finds the record
    if (outcome.answer.empty()) return;
    if (isLogin)
        for (std::vector<uint8_t> bytes : connection.script().aheadOfLoginAnswer)
            connection.sendRaw(std::move(bytes));
    kocore::IMV1Frame::DataOptions options;
    options.logId = frame.header.logId();
    connection.sendPacket(outcome.answer, options);
}

LoginResponders::Outcome LoginResponders::verify(ImServerConnection& connection,
                                                 const ServerRequest& request) {
    LoginRecord record = recordOf(connection, "verify", request);
    record.account = request.param("lid");
    const std::optional<Account> account = m_accounts.find(record.account);
    record.code = account ? account->verify : m_accounts.unknownAccountCode();
    if (record.code == Account::kSilence) return {record, {}};

    ServerPackets::Params params;
    if (!request.param("type").empty()) params["type"] = request.param("type");
    if (!request.param("lid_type").empty()) params["lid_type"] = request.param("lid_type");
    std::string body;
    if (record.code == static_cast<int>(kocore::KOCORE_LOGIN_OK)) {
        const bool askUser = account && !account->verificationCode.empty();
        body = ServerPackets::element("verify", {{"v_url", askUser ? "http://127.0.0.1/vcode" : ""},
                                                 {"v_time", std::to_string(now())},
                                                 {"v_period", "60"},
                                                 {"v_code", askUser ? "" : token(4)}});
    }
    return {record, ServerPackets::answer(request, record.code, params, body)};
}

LoginResponders::Outcome LoginResponders::login(ImServerConnection& connection,
                                                const ServerRequest& request) {
    const std::map<std::string, std::string> user = userOf(request.body);
    const auto attribute = [&](const char* name) {
        const auto found = user.find(name);
        return found == user.end() ? std::string() : found->second;
    };
    LoginRecord record = recordOf(connection, "login", request);
    record.account = attribute("account");
    const std::optional<Account> account = m_accounts.find(record.account);
    if (!account || attribute("password") != md5hex(md5hex(account->password)))
        record.code = kocore::KOCORE_LOGIN_SERVER_402;
    else if (!account->verificationCode.empty() && request.param("v_code") != account->verificationCode)
        record.code = kocore::KOCORE_LOGIN_VERIFY_CODE_410;
    else
        record.code = account->login;
    if (record.code == Account::kSilence) return {record, {}};

    ServerPackets::Attributes attributes;
    if (record.code == static_cast<int>(kocore::KOCORE_LOGIN_OK)) {
        record.sessionId = connection.sessionId();
        attributes = {{"imid", account->uid},
                      {"server_time", std::to_string(now())},
                      {"firstuse", "0"},
                      {"visible_ip", "127.0.0.1"},
                      {"priority", request.param("priority")},
                      {"zantoer", "0"},
                      {"ztuss", token()},
                      {"ptoken", token()},
                      {"stoken", token()},
                      {"sessionid", record.sessionId},
                      {"kouss", token()},
                      {"acc_token", token()},
                      {"account", account->account}};
        std::string device = attribute("device_id");
        if (device.empty()) device = attribute("device");
        connection.server().users().add({connection.id(), account->uid, account->account, std::move(device)});
        std::lock_guard lock(m_mutex);
        m_loggedIn[connection.id()] = account->account;
    } else if (record.code == 404) {
        attributes = {{"hint_url", "http://127.0.0.1/help"},
                      {"fail_hint", "the second platform refused the login"},
                      {"need_real_name", "0"}};
    }
    const std::string body = attributes.empty() ? std::string() : ServerPackets::element("login", attributes);
    return {record, ServerPackets::answer(request, record.code, {}, body)};
}

LoginResponders::Outcome LoginResponders::logout(ImServerConnection& connection,
                                                 const ServerRequest& request) {
    LoginRecord record = recordOf(connection, "logout", request);
    record.sessionId = request.param("sessionid");
    connection.server().users().remove(connection.id());
    std::lock_guard lock(m_mutex);
    const auto found = m_loggedIn.find(connection.id());
    if (found != m_loggedIn.end()) {
        record.account = found->second;
        m_loggedIn.erase(found);
    }
    return {record, {}};  // the client never waits for one
}

}  // namespace ko::imserver
