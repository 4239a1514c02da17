// The loopback server's message store: ids, offline pages, read state,
// receipts, deletion and recall, and the pushes each request causes.
#include "MessageStore.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "ServerPackets.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace ko::imserver {

namespace {

std::int64_t storeNumber(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::int64_t storeSystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool storeIsOneToOne(std::int32_t type) {
    return type == 1 || type == 4;
}

std::string storeConversationKey(std::int32_t type, const std::string& a, const std::string& b) {
    if (!storeIsOneToOne(type)) return "g" + b;
    return a < b ? a + "-" + b : b + "-" + a;
}

// The root's element children of an XML body; empty for no body or a broken one.
std::vector<pugi::xml_node> storeEntries(pugi::xml_document& doc, const std::string& body) {
    std::vector<pugi::xml_node> nodes;
    if (body.empty() || !doc.load_buffer(body.data(), body.size())) return nodes;
    for (pugi::xml_node child : doc.document_element().children())
        if (child.type() == pugi::node_element) nodes.push_back(child);
    return nodes;
}

std::int64_t storeAttr(const pugi::xml_node& node, const char* name) {
    return storeNumber(node.attribute(name).value());
}

// Padded Base64 of the bytes (embedded history messages).
std::string storeBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 3; ++k)
            word = (word << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            text.push_back(k <= n ? kAlphabet[(word >> (18 - 6 * k)) & 0x3f] : '=');
    }
    return text;
}

}  // namespace

std::string MessageStore::base64(std::string_view bytes) {
    return storeBase64(bytes);
}

MessageStore::MessageStore(MillisecondClock nowMs, Presence online)
    : m_nowMs(nowMs ? std::move(nowMs) : storeSystemMs), m_online(std::move(online)) {}

void MessageStore::setPresence(Presence online) {
    const std::lock_guard lock(m_lock);
    m_online = std::move(online);
}

void MessageStore::setGroupMembers(const std::string& chatId, std::vector<std::string> members) {
    const std::lock_guard lock(m_lock);
    m_groups[chatId] = std::move(members);
}

void MessageStore::setPageSize(std::size_t size) {
    const std::lock_guard lock(m_lock);
    m_pageSize = size == 0 ? 1 : size;
}

void MessageStore::script(const std::string& method, Step step) {
    const std::lock_guard lock(m_lock);
    m_script[method] = step;
}

std::vector<MessageStore::Ack> MessageStore::acks() const {
    const std::lock_guard lock(m_lock);
    return m_acks;
}

std::size_t MessageStore::ackCount() const {
    const std::lock_guard lock(m_lock);
    return m_acks.size();
}

std::size_t MessageStore::offlineCount(const std::string& uid) const {
    const std::lock_guard lock(m_lock);
    const auto queue = m_offline.find(uid);
    return queue == m_offline.end() ? 0 : queue->second.size();
}

std::string MessageStore::blobRecord(std::uint32_t time, std::string_view packet) {
    std::string record(8, '\0');
    const std::uint32_t words[2] = {time, static_cast<std::uint32_t>(packet.size())};
    for (const std::uint32_t word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            record.push_back(static_cast<char>((word >> shift) & 0xff));
    record.append(packet);
    return record;
}

MessageStore::Message* MessageStore::find(std::int64_t sBasemsgid, std::int64_t sMsgid2) {
    for (Message& message : m_messages)
        if (message.sBasemsgid == sBasemsgid && (sMsgid2 == 0 || message.sMsgid2 == sMsgid2)) return &message;
    return nullptr;
}

std::string MessageStore::notify(const Message& message, const char* method, std::int64_t taskId) const {
    ServerPackets::Params params = message.clientIds;
    params["type"] = std::to_string(message.type);
    params["from"] = message.from;
    params["to"] = message.to;
    params["time"] = std::to_string(message.timeMs);
    params["s_basemsgid"] = std::to_string(message.sBasemsgid);
    params["s_msgid2"] = std::to_string(message.sMsgid2);
    params["flag"] = std::to_string(message.flag);
    if (std::string_view(method) == "msg_notify") params["waitack"] = "1";
    if (taskId) params["taskid"] = std::to_string(taskId);
    return ServerPackets::notification("msg", "1.0", method, params, message.body);
}

MessageStore::Served MessageStore::serve(const std::string& uid, std::string_view packet) {
    Served served;
    const auto parsed = ServerRequest::parse(std::string(packet));
    if (!parsed || parsed->header.type() != kocore::IMPacketHeader::kTypeRequest) return served;
    const ServerRequest& request = *parsed;
    const std::string command = request.header.command();
    if (command != "msg" && command != "query") return served;
    const std::string method = request.method();
    const auto reply = [&request](int code, const ServerPackets::Params& params = {},
                                  const std::string& body = {}) {
        return ServerPackets::answer(request, code, params, body);
    };

    const std::lock_guard lock(m_lock);
    if (const auto scripted = m_script.find(method); scripted != m_script.end()) {
        if (scripted->second.drop) {
            served.drop = true;
            return served;
        }
        if (scripted->second.hold) return served;
        if (scripted->second.code) {
            served.answer = reply(*scripted->second.code);
            return served;
        }
    }
    pugi::xml_document doc;
    const auto entries = storeEntries(doc, request.body);
    const auto otherDevices = [&](const char* noticeMethod, const std::string& body) {
        served.pushes.push_back(
            {uid, true, ServerPackets::notification("msg", "1.0", noticeMethod, {{"From", uid}}, body)});
    };

    if (method == "msg_request" || method == "tmsg_request") {
        if (request.param("from") != uid || request.param("to").empty()) {
            served.answer = reply(403);
            return served;
        }
        Message message;
        message.type = static_cast<std::int32_t>(storeNumber(request.param("type")));
        message.from = uid;
        message.to = request.param("to");
        message.timeMs = storeNumber(request.param("time"));
        message.flag = storeNumber(request.param("flag"));
        for (const char* id : {"basemsgid", "msgid", "subid", "nextsubid"})
            if (!request.param(id).empty()) message.clientIds[id] = request.param(id);
        message.body = request.body;
        message.sBasemsgid = (m_nowMs() << 20) | (m_counter++ & 0xFFFFFu);
        message.sMsgid2 = ++m_msgid2[storeConversationKey(message.type, message.from, message.to)];
        m_messages.push_back(message);
        // One-to-one: the addressee; group kinds: every member but the sender.
        std::vector<std::string> recipients;
        if (storeIsOneToOne(message.type)) {
            recipients.push_back(message.to);
        } else if (const auto group = m_groups.find(message.to); group != m_groups.end()) {
            for (const std::string& member : group->second)
                if (member != uid) recipients.push_back(member);
        }
        for (const std::string& recipient : recipients) {
            if (m_online && m_online(recipient))
                served.pushes.push_back({recipient, false, notify(message, "msg_notify", 0)});
            else
                m_offline[recipient].push_back(m_messages.size() - 1);
        }
        served.pushes.push_back(
            {uid, true, notify(message, "msg_sync", storeNumber(request.param("basemsgid")))});
        served.answer = reply(200, {{"s_basemsgid", std::to_string(message.sBasemsgid)},
                                    {"s_msgid2", std::to_string(message.sMsgid2)},
                                    {"unread_count", "1"}});
        return served;
    }
    if (method == "msg_ack") {
        for (const auto& ack : entries)
            m_acks.push_back(
                {uid, storeAttr(ack, "id"), storeAttr(ack, "s_basemsgid"), storeAttr(ack, "s_msgid2")});
        served.answer = reply(200);
        return served;
    }
    if (method == "get_offline_msg") {
        auto& queue = m_offline[uid];
        const std::size_t start =
            static_cast<std::size_t>(std::max<std::int64_t>(0, storeNumber(request.param("start_id"))));
        std::string blob;
        std::size_t next = start;
        for (; next < queue.size() && next - start < m_pageSize; ++next) {
            const Message& message = m_messages[queue[next]];
            blob += blobRecord(static_cast<std::uint32_t>(message.timeMs / 1000),
                               notify(message, "msg_notify", 0));
        }
        const bool last = next >= queue.size();
        served.answer = reply(last ? 200 : 210,
                              {{"type", "3"},
                               {"tid", "1"},
                               {"last_time", std::to_string(m_nowMs())},
                               {"last_id", std::to_string(next)}},
                              blob);
        if (last) queue.clear();
        return served;
    }
    if (method == "get_diff_msgs") {
        const auto root = doc.document_element();
        const std::int32_t type = static_cast<std::int32_t>(storeAttr(root, "type"));
        const std::string chat = root.attribute("chat_id").value();
        const std::int64_t from = storeAttr(root, "start_s_basemsgid");
        const std::int64_t to = storeAttr(root, "end_s_basemsgid");
        std::string blob;
        for (const Message& message : m_messages) {
            const bool mine =
                (message.from == uid && message.to == chat) || (message.from == chat && message.to == uid);
            if (!mine || message.sBasemsgid < from || (to > 0 && message.sBasemsgid > to)) continue;
            blob += blobRecord(static_cast<std::uint32_t>(message.timeMs / 1000),
                               notify(message, "msg_notify", 0));
        }
        served.answer = reply(200, {{"type", std::to_string(type == 2 ? 1 : 0)}}, blob);
        return served;
    }
    // History across chats and the message calendar: the conversation of
    // `uid` with each chat (a group chat: every message sent to it).
    const auto inChat = [&uid](const Message& message, const std::string& chat) {
        if (message.type == 1 || message.type == 4)
            return (message.from == uid && message.to == chat) || (message.from == chat && message.to == uid);
        return message.to == chat;
    };
    if (method == "batch_get_diff_msgs") {
        std::string body = "<contact_set>";
        for (const auto& contact : entries) {
            const std::string chat = contact.attribute("chat_id").value();
            const std::int64_t start = storeAttr(contact, "start_s_basemsgid");
            const std::int64_t stop = storeAttr(contact, "stop_s_basemsgid");
            const std::int64_t limit = storeAttr(contact, "limit_count");
            std::string messages;
            std::int64_t taken = 0;
            const Message* next = nullptr;
            for (const Message& message : m_messages) {
                if (!inChat(message, chat) || message.sBasemsgid < start || message.sBasemsgid > stop)
                    continue;
                if (taken == limit) {
                    next = &message;
                    break;
                }
                messages += "<m body=\"" + storeBase64(notify(message, "msg_notify", 0)) + "\"/>";
                ++taken;
            }
            const ServerPackets::Attributes attributes = {
                {"chat_type", contact.attribute("chat_type").value()},
                {"chat_id", chat},
                {"limit_count", std::to_string(limit)},
                {"result", next ? "210" : "200"},
                {"next_s_msgid2", std::to_string(next ? next->sMsgid2 : 0)},
                {"next_s_basemsgid", std::to_string(next ? next->sBasemsgid : 0)}};
            std::string open = ServerPackets::element("contact", attributes);
            open.resize(open.size() - 2);
            body += open + ">" + messages + "</contact>";
        }
        served.answer =
            reply(200, {{"bind", "0"}, {"is_forward", request.param("is_forward")}}, body + "</contact_set>");
        return served;
    }
    if (method == "msg_calendar") {
        const auto root = doc.document_element();
        const std::string chat = root.attribute("chat_id").value();
        const std::int64_t start = storeAttr(root, "start_time");
        const std::int64_t end = storeAttr(root, "end_time");
        std::map<std::int64_t, std::pair<std::int64_t, int>> days;  // day -> (first second, count)
        for (const Message& message : m_messages) {
            const std::int64_t second = message.timeMs / 1000;
            if (!inChat(message, chat) || second < start || second > end) continue;
            auto& day = days.try_emplace(second / 86400, second, 0).first->second;
            ++day.second;
        }
        std::string items;
        for (const auto& [day, entry] : days)
            items += ServerPackets::element(
                "day", {{"time", std::to_string(entry.first)}, {"msg_cnt", std::to_string(entry.second)}});
        std::string open =
            ServerPackets::element("calendar", {{"result", "0"},
                                                {"chat_type", root.attribute("chat_type").value()},
                                                {"chat_id", chat},
                                                {"start_time", std::to_string(start)},
                                                {"end_time", std::to_string(end)}});
        open.resize(open.size() - 2);
        served.answer = reply(200, {{"bind", "0"}}, open + ">" + items + "</calendar>");
        return served;
    }
    if (method == "get_msg_list") {
        served.answer = reply(200, {{"next_mid", "0"}});
        return served;
    }
    if (method == "sysmsg") {
        served.answer = reply(200);
        return served;
    }
    // Changes of the user's own state: answered and passed on to the user's other devices.
    static const std::map<std::string, std::string, std::less<>> kOwnStateNotices{
        {"msg_read_ack", "msg_read_ack_notify"},
        {"verify_read_ack", "verify_read_ack_notify"},
        {"msg_unread", "msg_unread_notify"},
        {"contact_delete", "contact_delete_notify"}};
    if (const auto notice = kOwnStateNotices.find(method); notice != kOwnStateNotices.end()) {
        otherDevices(notice->second.c_str(), request.body);
        served.answer = reply(200);
        return served;
    }
    if (method == "msg_receipt_ack") {
        if (entries.empty()) {
            served.answer = reply(400);
            return served;
        }
        Message* message = find(storeAttr(entries[0], "s_basemsgid"), storeAttr(entries[0], "s_msgid2"));
        if (!message) {
            served.answer = reply(404);
            return served;
        }
        if (!message->readBy.emplace(uid, m_nowMs()).second) {
            served.answer = reply(411);
            return served;
        }
        const std::string ack = ServerPackets::element(
            "ack", {{"type", std::to_string(message->type)},
                    {"chat_id", storeIsOneToOne(message->type) ? uid : message->to},
                    {"msg_sender", message->from},
                    {"s_basemsgid", std::to_string(message->sBasemsgid)},
                    {"s_msgid2", std::to_string(message->sMsgid2)},
                    {"unread_count", std::to_string(storeIsOneToOne(message->type) ? 0 : 1)}});
        served.pushes.push_back({message->from, false,
                                 ServerPackets::notification(
                                     "msg", "1.0", "msg_receipt_ack_notify",
                                     {{"From", uid}, {"s_basemsgid", std::to_string(message->sBasemsgid)}},
                                     "<msg_receipt_ack>" + ack + "</msg_receipt_ack>")});
        served.answer = reply(200);
        return served;
    }
    // The first entry's message when the user sent it; otherwise the answer
    // (404 unknown, 403 someone else's) is set and null returned.
    const auto sendersMessage = [&]() -> Message* {
        Message* message =
            entries.empty() ? nullptr
                            : find(storeAttr(entries[0], "s_basemsgid"), storeAttr(entries[0], "s_msgid2"));
        if (message && message->from == uid) return message;
        served.answer = reply(message ? 403 : 404);
        return nullptr;
    };
    if (method == "receipt_detail") {
        Message* message = sendersMessage();
        if (!message) return served;
        std::string unread;
        if (storeIsOneToOne(message->type) && !message->readBy.count(message->to)) unread = message->to;
        std::string readList = "<read_list>";
        for (const auto& [reader, time] : message->readBy)
            readList += ServerPackets::element("read", {{"uid", reader}, {"time", std::to_string(time)}});
        served.answer =
            reply(200, {},
                  "<msg_receipt>" + ServerPackets::element("unread", {{"unread_uid_list", unread}}) +
                      readList + "</read_list></msg_receipt>");
        return served;
    }
    if (method == "msg_delete") {
        std::string results;
        bool all = !entries.empty();
        for (const auto& entry : entries) {
            Message* message = find(storeAttr(entry, "s_basemsgid"), storeAttr(entry, "s_msgid2"));
            const bool mine = message && (message->from == uid || message->to == uid);
            if (mine) message->deletedBy.insert(uid);
            all = all && mine;
            results +=
                ServerPackets::element("delete", {{"type", entry.attribute("type").value()},
                                                  {"chat_id", entry.attribute("chat_id").value()},
                                                  {"s_basemsgid", entry.attribute("s_basemsgid").value()},
                                                  {"s_msgid2", entry.attribute("s_msgid2").value()},
                                                  {"result", mine ? "200" : "404"}});
        }
        if (all) {
            otherDevices("msg_delete_notify", request.body);
            served.answer = reply(200);
        } else {
            served.answer = reply(500, {}, "<msg_delete>" + results + "</msg_delete>");
        }
        return served;
    }
    if (method == "msg_cancel") {
        Message* message = sendersMessage();
        if (!message) return served;
        message->cancelled = true;
        const ServerPackets::Params from{{"From", uid}};
        if (storeIsOneToOne(message->type))
            served.pushes.push_back(
                {message->to, false,
                 ServerPackets::notification("msg", "1.0", "msg_cancel_notify", from, request.body)});
        otherDevices("msg_cancel_notify", request.body);
        served.answer = reply(200);
        return served;
    }
    return served;
}

void MessageStore::install(ImServer& server, std::shared_ptr<MessageStore> store) {
    store->setPresence(
        [&server](const std::string& uid) { return !server.users().connectionsOf(uid).empty(); });
    for (const char* word : {"msg", "query"}) {
        const ImServer::Responder before = server.responderFor(word);
        server.setResponder(
            word, [&server, store, before](ImServerConnection& connection, const ReceivedFrame& frame) {
                const auto user = server.users().userOf(connection.id());
                Served served;
                if (user) served = store->serve(user->uid, frame.packet);
                if (served.drop) return connection.close();
                if (!served.answer && served.pushes.empty()) {
                    // Not ours (or held): a held request is simply never answered.
                    const auto parsed = ServerRequest::parse(frame.packet);
                    const bool held = user && parsed && store->isScriptedHold(parsed->method());
                    if (!held && before) before(connection, frame);
                    return;
                }
                // A request that came over the public-account link ("get_msg_list") is answered on it.
                kocore::IMV1Frame::DataOptions options;
                if (frame.header.messageType() == kocore::IMV1Header::kTypePublicAccountData)
                    options.destination = kocore::MDT_PUBLIC_ACCOUNT;
                if (served.answer) connection.sendPacket(*served.answer, options);
                for (const Push& push : served.pushes)
                    server.sendToUser(push.uid, push.packet, push.otherDevicesOnly ? connection.id() : -1);
            });
    }
}

bool MessageStore::isScriptedHold(const std::string& method) const {
    const std::lock_guard lock(m_lock);
    const auto step = m_script.find(method);
    return step != m_script.end() && step->second.hold;
}

}  // namespace ko::imserver
