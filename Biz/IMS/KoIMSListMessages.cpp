// Bodies of the common-list requests and readers of their answers. Numbers
// are decimal text; attribute values are escaped by the XML writer, so an
// entry's content can never open an element of its own.
#include "Biz/IMS/KoIMSListMessages.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSCloudItem.h"
#include "Biz/IMS/XmlElement.h"

namespace ko {

namespace {

XmlElement listMessagesRoot(const KoIMSUserCommListRequestBase& request) {
    auto list = XmlElement::elementWithName("list");
    list.addAttributeWithName("list_type", std::to_string(request.listType()));
    list.addAttributeWithName("local_flag", std::to_string(request.flag()));
    return list;
}

std::string listMessagesData(const KoIMSListBaseItem& entry) {
    return entry.item() ? entry.item()->getBase64JsonData() : std::string();
}

// Reads what every answer shares; the root element, or nothing (error set).
template <typename Response>
std::optional<XmlElement> listMessagesStart(const KOIMSPacket& answer, Response& response,
                                            const char* operation) {
    response.setAckCode(answer.getResponseCode());
    const auto text = answer.getTextContent();
    auto root = text && !text->empty() ? XmlElement::elementFromString(*text) : std::nullopt;
    if (!root) {
        response.setError(KOIMSUserModule::bodyParseError(operation, kKOIMSModuleErrorDomain));
        return std::nullopt;
    }
    response.setListType(root->attributeIntValueForName("list_type", 0));
    response.setFlag(root->attributelonglongValueForName("flag", 0));
    return root;
}

template <typename Response>
std::shared_ptr<Response> listMessagesIds(const KOIMSPacket& answer, const char* operation) {
    auto response = std::make_shared<Response>();
    const auto root = listMessagesStart(answer, *response, operation);
    if (!root) return response;
    std::vector<std::int64_t> ids;
    for (const auto& child : root->children()) ids.push_back(child.attributelonglongValueForName("id", 0));
    response->setListIds(std::move(ids));
    return response;
}

}  // namespace

std::string KoIMSUserCommListAppendRequest::bodyXML() const {
    auto list = listMessagesRoot(*this);
    for (const auto& entry : m_items) {
        if (!entry) continue;
        auto item = list.addChild("item");
        item.addAttributeWithName("unique_id", entry->item() ? entry->item()->uniqueId() : std::string());
        item.addAttributeWithName("insert_pos", std::to_string(entry->insert_pos()));
        item.addAttributeWithName("data", listMessagesData(*entry));
    }
    return list.compactXMLString();
}

std::string KoIMSUserCommListModifyRequest::bodyXML() const {
    auto list = listMessagesRoot(*this);
    for (const auto& entry : m_items) {
        if (!entry) continue;
        auto item = list.addChild("item");
        item.addAttributeWithName("id", std::to_string(entry->item_id()));
        item.addAttributeWithName("data", listMessagesData(*entry));
    }
    return list.compactXMLString();
}

std::string KoIMSUserCommListDeleteRequest::bodyXML() const {
    auto list = listMessagesRoot(*this);
    for (const auto id : m_ids) list.addChild("item").addAttributeWithName("id", std::to_string(id));
    return list.compactXMLString();
}

std::string KoIMSUserCommListSyncRequest::bodyXML() const {
    auto list = XmlElement::elementWithName("list");
    list.addAttributeWithName("list_type", std::to_string(listType()));
    list.addAttributeWithName("local_timestamp", std::to_string(m_timestamp));
    return list.compactXMLString();
}

std::shared_ptr<KoIMSUserCommListAppendResponse> koIMSReadListAppendAnswer(const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSUserCommListAppendResponse>();
    const auto root = listMessagesStart(answer, *response, "userCommListAppendWithParam");
    if (!root) return response;
    std::vector<std::shared_ptr<KoIMSListAppendAckItem>> items;
    for (const auto& child : root->children()) {
        auto item = std::make_shared<KoIMSListAppendAckItem>();
        item->setUnique_id(child.attributeStringValueForName("unique_id", ""));
        item->setItem_id(child.attributelonglongValueForName("id", 0));
        item->setCode(child.attributeIntValueForName("code", 0));
        items.push_back(std::move(item));
    }
    response->setListItems(std::move(items));
    return response;
}

std::shared_ptr<KoIMSUserCommListModifyResponse> koIMSReadListModifyAnswer(const KOIMSPacket& answer) {
    return listMessagesIds<KoIMSUserCommListModifyResponse>(answer, "userCommListModifyWithParam");
}

std::shared_ptr<KoIMSUserCommListDeleteResponse> koIMSReadListDeleteAnswer(const KOIMSPacket& answer) {
    return listMessagesIds<KoIMSUserCommListDeleteResponse>(answer, "userCommListDeleteWithParam");
}

std::shared_ptr<KoIMSUserCommListSyncResponse> koIMSReadListSyncAnswer(const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSUserCommListSyncResponse>();
    const auto root = listMessagesStart(answer, *response, "userCommListSyncWithParam");
    if (!root) return response;
    response->setTimestamp(root->attributelonglongValueForName("timestamp", 0));
    response->setMode(root->attributeStringValueForName("mode", ""));
    for (const auto& child : root->children()) {
        const auto name = child.name();
        if (name == "sequence") {
            response->setSortIds(child.attributeIntArray("list", ","));
        } else if (name == "items") {
            std::vector<std::shared_ptr<KoIMSListSyncAckItem>> items;
            for (const auto& entry : child.children()) {
                auto item = std::make_shared<KoIMSListSyncAckItem>();
                item->setUnique_id(entry.attributeStringValueForName("unique_id", ""));
                item->setItem_id(entry.attributelonglongValueForName("id", 0));
                item->setData(entry.attributeStringValueForName("data", ""));
                items.push_back(std::move(item));
            }
            response->setListItems(std::move(items));
        }
    }
    return response;
}

}  // namespace ko
