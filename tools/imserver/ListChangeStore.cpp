// The loopback server's scripted friend changes, recent chats and operation lists.
#include "ListChangeStore.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "MessageStore.h"

#include <algorithm>
#include <charconv>

namespace ko::imserver {

namespace {

// A header's unsigned number; `fallback` when absent, none when it is no number.
std::optional<std::uint64_t> listChangeNumber(const ServerRequest& request, const char* name,
                                              std::uint64_t fallback) {
    const std::string& text = request.param(name);
    if (text.empty()) return fallback;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string listChangeIds(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) text += (text.empty() ? "" : ";") + id;
    return text;
}

// The window [start, start + size) of `count` items and where the next page starts (0: none).
struct ListChangePage {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t next = 0;
};

ListChangePage listChangePage(std::uint64_t start, std::uint64_t size, std::size_t count) {
    ListChangePage page;
    page.begin = static_cast<std::size_t>(std::min<std::uint64_t>(start, count));
    page.end =
        size == 0 ? count : static_cast<std::size_t>(std::min<std::uint64_t>(page.begin + size, count));
    page.next = page.end < count ? page.end : 0;
    return page;
}

}  // namespace

void ListChangeStore::setFriendsChange(const std::string& uid, FriendsChange change) {
    std::lock_guard lock(m_lock);
    m_friends[uid] = std::move(change);
}

void ListChangeStore::setRecentChats(const std::string& uid, RecentChats chats) {
    std::lock_guard lock(m_lock);
    m_recent[uid] = std::move(chats);
}

void ListChangeStore::setOpList(const std::string& uid, OpList ops) {
    std::lock_guard lock(m_lock);
    m_ops[uid] = std::move(ops);
}

std::optional<std::string> ListChangeStore::answer(const std::string& uid,
                                                   const ServerRequest& request) const {
    if (request.header.command() != "query") return std::nullopt;
    if (request.method() == "get_op_list") return opListAnswer(uid, request);
    if (request.method() != "get_list_change") return std::nullopt;
    const std::string& listType = request.param("list_type");
    if (listType == "1") return friendsAnswer(uid, request);
    if (listType == "7") return recentChatsAnswer(uid, request);
    return ServerPackets::answer(request, 400, {{"list_type", listType}});
}

std::string ListChangeStore::friendsAnswer(const std::string& uid, const ServerRequest& request) const {
    std::lock_guard lock(m_lock);
    const auto found = m_friends.find(uid);
    if (found == m_friends.end())
        return ServerPackets::answer(request, 200,
                                     {{"list_type", "1"}, {"timestamp", request.param("timestamp")}});
    const FriendsChange& change = found->second;
    ServerPackets::Params params{{"list_type", "1"}, {"timestamp", change.timestamp}};
    if (change.listMode) {
        params["mode"] = "list";
        return ServerPackets::answer(request, 200, params);
    }
    std::string changed;
    for (const auto& info : change.changed) changed += ServerPackets::element("info", info);
    std::string sets = ServerPackets::element("change_set", {}, changed);
    if (!change.deleted.empty())
        sets += ServerPackets::element("delete_set", {}, listChangeIds(change.deleted));
    if (!change.unknown.empty())
        sets += ServerPackets::element("unknown_set", {}, listChangeIds(change.unknown));
    return ServerPackets::answer(request, 200, params, ServerPackets::element("result_set", {}, sets));
}

std::string ListChangeStore::recentChatsAnswer(const std::string& uid, const ServerRequest& request) const {
    const auto start = listChangeNumber(request, "page_start", 0);
    const auto size = listChangeNumber(request, "page_size", 0);
    const auto latestCount = listChangeNumber(request, "latest_msg_count", 0);
    if (!start || !size || !latestCount) return ServerPackets::answer(request, 400, {{"list_type", "7"}});
    std::lock_guard lock(m_lock);
    const auto found = m_recent.find(uid);
    const RecentChats none;
    const RecentChats& recent = found == m_recent.end() ? none : found->second;
    const ListChangePage page = listChangePage(*start, *size, recent.chats.size());
    std::string infos;
    for (std::size_t i = page.begin; i < page.end; ++i) {
        const Chat& chat = recent.chats[i];
        const std::size_t keep =
            std::min<std::size_t>(chat.latest.size(), static_cast<std::size_t>(*latestCount));
        std::string latest;
        for (std::size_t m = chat.latest.size() - keep; m < chat.latest.size(); ++m)
            latest += ServerPackets::element("latest_msg", {{"body", MessageStore::base64(chat.latest[m])}});
        infos += ServerPackets::element("info", chat.attributes, latest);
    }
    std::string sets = ServerPackets::element("change_set", {}, infos);
    ServerPackets::Params params{
        {"list_type", "7"},
        {"timestamp", found == m_recent.end() ? request.param("timestamp") : recent.timestamp},
        {"page_start", std::to_string(*start)},
        {"page_size", std::to_string(*size)},
        {"next_page_start", std::to_string(page.next)}};
    if (recent.pinned) {
        std::string tops;
        for (const auto& top : *recent.pinned) tops += ServerPackets::element("top_info", top);
        sets += ServerPackets::element("top_list", {}, tops);
        params["top_change"] = "1";
    }
    return ServerPackets::answer(request, 200, params, ServerPackets::element("result_set", {}, sets));
}

std::string ListChangeStore::opListAnswer(const std::string& uid, const ServerRequest& request) const {
    const auto start = listChangeNumber(request, "start", 0);
    const auto size = listChangeNumber(request, "page_size", 0);
    if (!start || !size)
        return ServerPackets::answer(request, 400, {{"list_type", request.param("list_type")}});
    std::lock_guard lock(m_lock);
    const auto found = m_ops.find(uid);
    const OpList none;
    const OpList& ops = found == m_ops.end() ? none : found->second;
    const ListChangePage page = listChangePage(*start, *size, ops.ops.size());
    std::string items;
    for (std::size_t i = page.begin; i < page.end; ++i) items += ServerPackets::element("op", ops.ops[i]);
    return ServerPackets::answer(request, 200,
                                 {{"list_type", request.param("list_type")},
                                  {"next_start", std::to_string(page.next)},
                                  {"timestamp", std::to_string(ops.timestamp)}},
                                 ServerPackets::element("op_set", {}, items));
}

void ListChangeStore::install(ImServer& server, std::shared_ptr<ListChangeStore> store) {
    const ImServer::Responder before = server.responderFor("query");
    server.setResponder(
        "query", [&server, store, before](ImServerConnection& connection, const ReceivedFrame& frame) {
            const auto user = server.users().userOf(connection.id());
            const auto request = ServerRequest::parse(frame.packet);
            const auto answer = user && request ? store->answer(user->uid, *request) : std::nullopt;
            if (answer)
                connection.sendPacket(*answer);
            else if (before)
                before(connection, frame);
        });
}

}  // namespace ko::imserver
