// The loopback server's "user" and status-data answers.
#include "UserResponder.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "ServerPackets.h"

namespace ko::imserver {

namespace {

// The request's text split into its first line, header lines and body.
std::optional<UserResponder::Request> userResponderSplit(std::string_view packet) {
    UserResponder::Request request;
    std::size_t at = 0;
    bool first = true;
    while (true) {
        const auto end = packet.find("\r\n", at);
        if (end == std::string_view::npos) return std::nullopt;
        const auto line = std::string(packet.substr(at, end - at));
        at = end + 2;
        if (line.empty()) break;
        if (first)
            request.firstLine = line;
        else
            request.headers.push_back(line);
        first = false;
    }
    request.body = std::string(packet.substr(at));
    return request;
}

// An acknowledgement without a "Code" line.
std::string userResponderAnswerWithoutCode(const ServerRequest& request, const std::string& body) {
    std::string text = request.header.command() + " " + request.header.version() + " A " +
                       std::to_string(request.header.sequence()) + "\r\nmethod:" + request.method() + "\r\n";
    if (!body.empty()) text += "content-length:" + std::to_string(body.size()) + "\r\ncontent-type:text\r\n";
    return text + "\r\n" + body;
}

std::string userResponderPageBody(const UserResponder::StatusPage& page) {
    ServerPackets::Attributes attributes = {{"has_next", page.hasNext ? "1" : "0"}};
    if (!page.nextQtid.empty()) attributes.emplace_back("next_qtid", page.nextQtid);
    std::string root = ServerPackets::element("query", attributes);
    root.resize(root.size() - 2);  // "<query .../>" -> "<query ..."
    root += ">";
    for (const auto& key : page.eventKeys) root += ServerPackets::element("event", {{"key", key}});
    return root + "</query>";
}

}  // namespace

void UserResponder::script(const std::string& method, Script script) {
    std::lock_guard lock(m_lock);
    m_scripts[method] = std::move(script);
}

void UserResponder::setStatusPages(std::map<std::string, StatusPage> pages) {
    std::lock_guard lock(m_lock);
    m_pages = std::move(pages);
}

std::vector<UserResponder::Request> UserResponder::requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::optional<std::string> UserResponder::answer(std::string_view packet, bool publicAccount) {
    const auto parsed = ServerRequest::parse(std::string(packet));
    auto split = userResponderSplit(packet);
    if (!parsed || !split) return std::nullopt;
    const auto& command = parsed->header.command();
    if (command != "user" && command != "query") return std::nullopt;
    split->publicAccount = publicAccount;
    std::lock_guard lock(m_lock);
    m_requests.push_back(*split);
    if (command == "query") {
        const auto root = parsed->body;
        const auto from = root.find("qtid=\"");
        const auto qtid = from == std::string::npos
                              ? std::string()
                              : root.substr(from + 6, root.find('"', from + 6) - (from + 6));
        const auto page = m_pages.find(qtid);
        if (page == m_pages.end()) return ServerPackets::answer(*parsed, 404);
        return ServerPackets::answer(*parsed, 200, {}, userResponderPageBody(page->second));
    }
    const auto scripted = m_scripts.find(parsed->method());
    if (scripted == m_scripts.end()) return ServerPackets::answer(*parsed, 200);
    const auto& script = scripted->second;
    switch (script.reply) {
        case Script::kSilence:
            return std::nullopt;
        case Script::kNoCode:
            return userResponderAnswerWithoutCode(*parsed, script.body);
        case Script::kCode:
            break;
    }
    return ServerPackets::answer(*parsed, script.code, {}, script.body);
}

std::string UserResponder::notice(const std::string& method, const std::vector<std::string>& headers,
                                  const std::string& body) {
    ServerPackets::Params params;
    for (const auto& header : headers) {
        const auto colon = header.find(':');
        params[header.substr(0, colon)] =
            colon == std::string::npos ? std::string() : header.substr(colon + 1);
    }
    return ServerPackets::notification("user", "1.0", method, params, body);
}

void UserResponder::install(ImServer& server, std::shared_ptr<UserResponder> responder) {
    const auto respond = [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const bool publicAccount = frame.header.messageType() == kocore::IMV1Header::kTypePublicAccountData;
        if (const auto user = connection.server().users().userOf(connection.id())) {
            if (const auto outcome = responder->answerList(user->uid, frame.packet)) {
                connection.sendPacket(outcome->answer);
                if (outcome->notice)
                    connection.server().sendToUser(user->uid, *outcome->notice, connection.id());
                return;
            }
        }
        const auto reply = responder->answer(frame.packet, publicAccount);
        if (!reply) return;
        kocore::IMV1Frame::DataOptions options;
        if (publicAccount) options.destination = kocore::MDT_PUBLIC_ACCOUNT;
        connection.sendPacket(*reply, options);
    };
    server.setResponder("user", respond);
    server.setResponder("query", respond);
}

}  // namespace ko::imserver
