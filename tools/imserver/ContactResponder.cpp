// The loopback server's profile, presence, verify, nudge and endpoint answers.
#include "ContactResponder.h"

#include "ImServer.h"
#include "ImServerConnection.h"

#include <pugixml.hpp>

namespace ko::imserver {

namespace {

// The element's text with its closing "/>" opened for children.
std::string contactResponderWrap(const std::string& name, const std::string& inner) {
    return "<" + name + ">" + inner + "</" + name + ">";
}

// Sends `packet` to every logged-in connection; how many were asked.
int contactResponderPushAll(ImServer& server, const std::string& packet) {
    int asked = 0;
    for (const auto& entry : server.users().entries())
        asked += server.sendTo(entry.connection, packet) ? 1 : 0;
    return asked;
}

}  // namespace

void ContactResponder::setProfile(const std::string& uid, ServerPackets::Attributes attributes) {
    std::lock_guard lock(m_lock);
    m_profiles[uid] = std::move(attributes);
}

void ContactResponder::setEndpointBody(std::string body) {
    std::lock_guard lock(m_lock);
    m_endpointBody = std::move(body);
}

void ContactResponder::changeProfile(ImServer& server, const std::string& uid,
                                     const ServerPackets::Attributes& changes) {
    {
        std::lock_guard lock(m_lock);
        auto& profile = m_profiles[uid];
        for (const auto& [name, value] : changes) {
            bool replaced = false;
            for (auto& entry : profile)
                if (entry.first == name) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced) profile.emplace_back(name, value);
        }
    }
    ServerPackets::Attributes notice = {{"imid", uid}};
    notice.insert(notice.end(), changes.begin(), changes.end());
    const std::string packet = ServerPackets::notification("contact", "4.0", "notify", {},
                                                           ServerPackets::element("contact", notice));
    contactResponderPushAll(server, packet);
}

std::string ContactResponder::devicesElement(ImServer& server, const std::string& uid,
                                             const char* name) const {
    std::string devices;
    for (const auto& entry : server.users().connectionsOf(uid))
        devices += ServerPackets::element(
            "device", {{"platform", "4"}, {"device", entry.device}, {"real_status", "1"}, {"time", "1"}});
    std::string open = ServerPackets::element(name, {{"timestamp", "7"}});
    open.resize(open.size() - 2);  // "<name timestamp=\"7\"/>" -> "<name timestamp=\"7\""
    return open + ">" + devices + "</" + name + ">";
}

void ContactResponder::announceDevices(ImServer& server, const std::string& uid) {
    const std::string packet = ServerPackets::notification("contact", "3.0", "multi_client_notify", {},
                                                           devicesElement(server, uid, "contact"));
    server.sendToUser(uid, packet);
}

std::string ContactResponder::endpointNotice(const std::string& method, const std::string& body) {
    return ServerPackets::notification("kodns", "1.0", method, {}, body);
}

int ContactResponder::pushEndpointRefresh(ImServer& server) {
    return contactResponderPushAll(server, endpointNotice("refresh_notify"));
}

int ContactResponder::pushEndpointTests(ImServer& server, const std::string& tasksJson) {
    return contactResponderPushAll(server, endpointNotice("test_notify", tasksJson));
}

std::map<std::string, std::map<std::string, std::string>> ContactResponder::remarksOf(
    const std::string& uid) const {
    std::lock_guard lock(m_lock);
    const auto found = m_remarks.find(uid);
    return found == m_remarks.end() ? std::map<std::string, std::map<std::string, std::string>>{}
                                    : found->second;
}

std::string ContactResponder::answerSet(ImServer& server, int connection, const ServerRequest& request) {
    const auto user = server.users().userOf(connection);
    if (!user) return ServerPackets::answer(request, 403);
    const std::string& opType = request.param("op_type");
    pugi::xml_document document;
    if ((opType != "1" && opType != "2" && opType != "3") || !document.load_string(request.body.c_str()) ||
        std::string_view(document.first_child().name()) != "contacts")
        return ServerPackets::answer(request, 400);
    std::string entries;
    {
        std::lock_guard lock(m_lock);
        auto& remarks = m_remarks[user->uid];
        for (const pugi::xml_node contact : document.first_child().children("contact")) {
            ServerPackets::Attributes attributes;
            for (const pugi::xml_attribute attribute : contact.attributes())
                attributes.emplace_back(attribute.name(), attribute.value());
            entries += ServerPackets::element("contact", attributes);
            const std::string imid = contact.attribute("imid").value();
            if (opType == "2") {
                remarks.erase(imid);
                continue;
            }
            auto& stored = remarks[imid];
            for (const auto& [name, value] : attributes) stored[name] = value;
        }
    }
    server.sendToUser(user->uid, ServerPackets::notification(
                                     "contact", "1.0", "set_notify", {{"op_type", opType}},
                                     ServerPackets::element("contacts", {{"uid", user->uid}}, entries)));
    return ServerPackets::answer(request, 200);
}

std::optional<std::string> ContactResponder::answerContact(ImServer& server, const ServerRequest& request) {
    const std::string& method = request.method();
    if (method == "queryonline") {
        std::string list;
        for (const auto& entry : server.users().entries())
            if (list.find(entry.uid) == std::string::npos) list += (list.empty() ? "" : ",") + entry.uid;
        return ServerPackets::answer(request, 200, {}, ServerPackets::element("online", {{"list", list}}));
    }
    if (method != "query") return ServerPackets::answer(request, 400);
    pugi::xml_document document;
    if (!document.load_string(request.body.c_str())) return ServerPackets::answer(request, 400);
    const pugi::xml_node query = document.first_child();
    const std::string fields = query.attribute("fields").value();
    const std::string ids = query.attribute("id").value();
    if (fields == "resource")
        return ServerPackets::answer(
            request, 200, {}, contactResponderWrap("contacts", devicesElement(server, ids, "contact")));
    std::string contacts;
    std::lock_guard lock(m_lock);
    std::size_t at = 0;
    while (at <= ids.size()) {
        const std::size_t end = std::min(ids.find(';', at), ids.size());
        const std::string id = ids.substr(at, end - at);
        const auto found = m_profiles.find(id);
        if (found != m_profiles.end()) {
            ServerPackets::Attributes attributes = {{"imid", id}};
            attributes.insert(attributes.end(), found->second.begin(), found->second.end());
            contacts += ServerPackets::element("contact", attributes);
        }
        at = end + 1;
    }
    return ServerPackets::answer(request, 200, {}, contactResponderWrap("contacts", contacts));
}

void ContactResponder::install(ImServer& server, std::shared_ptr<ContactResponder> responder) {
    // A device's login or leaving is news to the user's other devices.
    server.users().setChangeListener([&server, responder](const DirectoryEntry& entry, bool) {
        const std::string packet =
            ServerPackets::notification("contact", "3.0", "multi_client_notify", {},
                                        responder->devicesElement(server, entry.uid, "contact"));
        server.sendToUser(entry.uid, packet, entry.connection);
    });
    server.setResponder("contact", [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const auto request = ServerRequest::parse(frame.packet);
        if (!request) return;
        if (request->method() == "set")
            connection.sendPacket(responder->answerSet(connection.server(), connection.id(), *request));
        else if (const auto answer = responder->answerContact(connection.server(), *request))
            connection.sendPacket(*answer);
    });
    server.setResponder("cm", [](ImServerConnection& connection, const ReceivedFrame& frame) {
        const auto request = ServerRequest::parse(frame.packet);
        if (!request) return;
        if (request->method() != "blk") {
            connection.sendPacket(ServerPackets::answer(*request, 400));
            return;
        }
        connection.sendPacket(ServerPackets::answer(*request, 200));
        ServerPackets::Params params;
        for (const char* name : {"uid", "from", "sub_id", "type", "to", "from_sub", "to_sub"})
            params[name] = request->param(name);
        params["code"] = "200";
        connection.server().sendToUser(request->param("to"),
                                       ServerPackets::notification("cm", "1.0", "blk", params));
    });
    server.setResponder("kodns", [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const auto request = ServerRequest::parse(frame.packet);
        if (!request) return;
        if (request->method() != "query_endpoints_testtasks") {
            connection.sendPacket(ServerPackets::answer(*request, 400));
            return;
        }
        std::string body;
        {
            std::lock_guard lock(responder->m_lock);
            body = responder->m_endpointBody;
        }
        connection.sendPacket(ServerPackets::answer(*request, 200, {}, body));
    });
}

}  // namespace ko::imserver
