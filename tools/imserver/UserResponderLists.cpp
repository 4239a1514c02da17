// The loopback server's store of common lists: list_append, list_item_modify,
// list_item_delete and list_sync of the "user" command, per user and list
// type. Every change raises the list's flag by one and makes the time stamp
// equal to it, so a client can tell each version apart.
#include "ServerPackets.h"
#include "UserResponder.h"

#include <pugixml.hpp>

#include <algorithm>

namespace ko::imserver {

namespace {

std::string userListsText(std::int64_t value) {
    return std::to_string(value);
}

// Opens "<name attributes...>" from an empty element's text.
std::string userListsOpen(const std::string& name, const ServerPackets::Attributes& attributes) {
    std::string element = ServerPackets::element(name, attributes);
    element.resize(element.size() - 2);
    return element + ">";
}

}  // namespace

UserResponder::CommonList UserResponder::commonList(const std::string& uid, std::int32_t listType) const {
    std::lock_guard lock(m_lock);
    const auto found = m_lists.find({uid, listType});
    return found == m_lists.end() ? CommonList() : found->second;
}

std::optional<UserResponder::ListOutcome> UserResponder::answerList(const std::string& uid,
                                                                    std::string_view packet) {
    const auto parsed = ServerRequest::parse(std::string(packet));
    if (!parsed || parsed->header.command() != "user") return std::nullopt;
    const auto& method = parsed->method();
    if (method != "list_append" && method != "list_item_modify" && method != "list_item_delete" &&
        method != "list_sync")
        return std::nullopt;

    pugi::xml_document document;
    const auto root =
        document.load_string(parsed->body.c_str()) ? document.document_element() : pugi::xml_node();
    std::lock_guard lock(m_lock);
    m_requests.push_back({parsed->header.command() + " " + parsed->header.version() + " R " +
                              std::to_string(parsed->header.sequence()),
                          {},
                          parsed->body,
                          false});
    if (!root || std::string_view(root.name()) != "list")
        return ListOutcome{ServerPackets::answer(*parsed, 400), {}};

    const auto listType = static_cast<std::int32_t>(root.attribute("list_type").as_int());
    auto& list = m_lists[{uid, listType}];
    const ServerPackets::Attributes head = {{"list_type", std::to_string(listType)}};
    if (method == "list_sync") {
        std::string ids;
        std::string items;
        for (const auto& entry : list.entries) {
            ids += (ids.empty() ? "" : ",") + userListsText(entry.id);
            items += ServerPackets::element(
                "item",
                {{"unique_id", entry.uniqueId}, {"id", userListsText(entry.id)}, {"data", entry.data}});
        }
        auto attributes = head;
        attributes.emplace_back("flag", userListsText(list.flag));
        attributes.emplace_back("timestamp", userListsText(list.timestamp));
        attributes.emplace_back("mode", "full");
        const std::string body = userListsOpen("list", attributes) +
                                 ServerPackets::element("sequence", {{"list", ids}}) + "<items>" + items +
                                 "</items></list>";
        return ListOutcome{ServerPackets::answer(*parsed, 200, {}, body), {}};
    }

    std::string children;
    for (const auto& item : root.children("item")) {
        const std::int64_t id = item.attribute("id").as_llong();
        if (method == "list_append") {
            ListEntry entry{list.nextId++, item.attribute("unique_id").as_string(),
                            item.attribute("data").as_string()};
            const auto position = item.attribute("insert_pos").as_llong(-1);
            const bool atEnd = position < 0 || position >= static_cast<std::int64_t>(list.entries.size());
            list.entries.insert(atEnd ? list.entries.end() : list.entries.begin() + position, entry);
            children += ServerPackets::element(
                "item", {{"unique_id", entry.uniqueId}, {"id", userListsText(entry.id)}, {"code", "200"}});
            continue;
        }
        const auto found = std::find_if(list.entries.begin(), list.entries.end(),
                                        [id](const ListEntry& entry) { return entry.id == id; });
        if (found != list.entries.end()) {
            if (method == "list_item_modify")
                found->data = item.attribute("data").as_string();
            else
                list.entries.erase(found);
        }
        children += ServerPackets::element("item", {{"id", userListsText(id)}});
    }
    list.timestamp = ++list.flag;
    auto attributes = head;
    attributes.emplace_back("flag", userListsText(list.flag));
    const std::string body = userListsOpen("list", attributes) + children + "</list>";
    const std::string change = ServerPackets::element("list", attributes);
    return ListOutcome{ServerPackets::answer(*parsed, 200, {}, body), notice("list_change", {}, change)};
}

}  // namespace ko::imserver
