// The common lists of the user kept by the server: the entries, the four
// requests ("list_append", "list_item_modify", "list_item_delete",
// "list_sync") with their bodies, and the four answers with their readers.
//
//   <list list_type="2" local_flag="7">                    append
//     <item unique_id="u" insert_pos="-1" data="<base64>"/>
//   <list list_type="2" local_flag="7"><item id="5" data=".."/>   modify
//   <list list_type="2" local_flag="7"><item id="5"/>             delete
//   <list list_type="2" local_timestamp="9"/>                     sync
//
// Every list type is treated alike; the owning managers keep flags,
// time stamps and entries.
//
// Thread affinity: plain values, built on one thread and handed on.
#pragma once

#include "Biz/IMS/KOIMSObject.h"
#include "Biz/IMS/KOIMSResponseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSPacket;
class KoIMSCloudItem;

class KoIMSListBaseItem {
public:
    virtual ~KoIMSListBaseItem() = default;
    std::int64_t item_id() const { return m_itemId; }  // the server's id
    void setItem_id(std::int64_t id) { m_itemId = id; }
    const std::shared_ptr<KoIMSCloudItem>& item() const { return m_item; }
    void setItem(std::shared_ptr<KoIMSCloudItem> item) { m_item = std::move(item); }

private:
    std::int64_t m_itemId = 0;
    std::shared_ptr<KoIMSCloudItem> m_item;
};

class KoIMSListAppendItem : public KoIMSListBaseItem {
public:
    KoIMSListAppendItem() = default;
    // The callers pass -1: at the end.
    KoIMSListAppendItem(std::shared_ptr<KoIMSCloudItem> item, std::int64_t insertPos)
        : m_insertPos(insertPos) {
        setItem(std::move(item));
    }
    std::int64_t insert_pos() const { return m_insertPos; }
    void setInsert_pos(std::int64_t position) { m_insertPos = position; }

private:
    std::int64_t m_insertPos = 0;
};

class KoIMSListBaseAckItem {
public:
    virtual ~KoIMSListBaseAckItem() = default;
    std::int64_t item_id() const { return m_itemId; }
    void setItem_id(std::int64_t id) { m_itemId = id; }

private:
    std::int64_t m_itemId = 0;
};

// The result of one appended entry.
class KoIMSListAppendAckItem : public KoIMSListBaseAckItem {
public:
    const std::string& unique_id() const { return m_uniqueId; }
    void setUnique_id(std::string id) { m_uniqueId = std::move(id); }
    std::int32_t code() const { return m_code; }
    void setCode(std::int32_t code) { m_code = code; }

private:
    std::string m_uniqueId;
    std::int32_t m_code = 0;
};

// One entry as the server keeps it.
class KoIMSListSyncAckItem : public KoIMSListBaseAckItem {
public:
    const std::string& unique_id() const { return m_uniqueId; }
    void setUnique_id(std::string id) { m_uniqueId = std::move(id); }
    const std::string& data() const { return m_data; }
    void setData(std::string data) { m_data = std::move(data); }

private:
    std::string m_uniqueId;
    std::string m_data;
};

// --- Requests --------------------------------------------------------------------

class KoIMSUserCommListRequestBase : public KOIMSObject {
public:
    std::int32_t listType() const { return m_listType; }
    void setListType(std::int32_t type) { m_listType = type; }
    std::int64_t flag() const { return m_flag; }  // the list flag held locally
    void setFlag(std::int64_t flag) { m_flag = flag; }
    // The request's body, compact XML.
    virtual std::string bodyXML() const = 0;

private:
    std::int32_t m_listType = 0;
    std::int64_t m_flag = 0;
};

class KoIMSUserCommListAppendRequest : public KoIMSUserCommListRequestBase {
public:
    const std::vector<std::shared_ptr<KoIMSListAppendItem>>& listItems() const { return m_items; }
    void setListItems(std::vector<std::shared_ptr<KoIMSListAppendItem>> items) { m_items = std::move(items); }
    std::string bodyXML() const override;

private:
    std::vector<std::shared_ptr<KoIMSListAppendItem>> m_items;
};

class KoIMSUserCommListModifyRequest : public KoIMSUserCommListRequestBase {
public:
    const std::vector<std::shared_ptr<KoIMSListBaseItem>>& listItems() const { return m_items; }
    void setListItems(std::vector<std::shared_ptr<KoIMSListBaseItem>> items) { m_items = std::move(items); }
    std::string bodyXML() const override;

private:
    std::vector<std::shared_ptr<KoIMSListBaseItem>> m_items;
};

class KoIMSUserCommListDeleteRequest : public KoIMSUserCommListRequestBase {
public:
    const std::vector<std::int64_t>& listIds() const { return m_ids; }
    void setListIds(std::vector<std::int64_t> ids) { m_ids = std::move(ids); }
    std::string bodyXML() const override;

private:
    std::vector<std::int64_t> m_ids;
};

class KoIMSUserCommListSyncRequest : public KoIMSUserCommListRequestBase {
public:
    std::int64_t timestamp() const { return m_timestamp; }  // the local synchronisation point
    void setTimestamp(std::int64_t timestamp) { m_timestamp = timestamp; }
    std::string bodyXML() const override;

private:
    std::int64_t m_timestamp = 0;
};

// --- Answers ---------------------------------------------------------------------

class KoIMSUserCommListBaseResponse : public KOIMSResponseObject {
public:
    std::int32_t listType() const { return m_listType; }
    void setListType(std::int32_t type) { m_listType = type; }
    std::int64_t flag() const { return m_flag; }  // the list flag after the change
    void setFlag(std::int64_t flag) { m_flag = flag; }

private:
    std::int32_t m_listType = 0;
    std::int64_t m_flag = 0;
};

class KoIMSUserCommListAppendResponse : public KoIMSUserCommListBaseResponse {
public:
    const std::vector<std::shared_ptr<KoIMSListAppendAckItem>>& listItems() const { return m_items; }
    void setListItems(std::vector<std::shared_ptr<KoIMSListAppendAckItem>> items) {
        m_items = std::move(items);
    }

private:
    std::vector<std::shared_ptr<KoIMSListAppendAckItem>> m_items;
};

// The answer of modify and of delete.
class KoIMSUserCommListIdsResponse : public KoIMSUserCommListBaseResponse {
public:
    const std::vector<std::int64_t>& listIds() const { return m_ids; }
    void setListIds(std::vector<std::int64_t> ids) { m_ids = std::move(ids); }

private:
    std::vector<std::int64_t> m_ids;
};
class KoIMSUserCommListModifyResponse : public KoIMSUserCommListIdsResponse {};
class KoIMSUserCommListDeleteResponse : public KoIMSUserCommListIdsResponse {};

// The base's timestamp() is the new synchronisation point.
class KoIMSUserCommListSyncResponse : public KoIMSUserCommListBaseResponse {
public:
    // The order of the list; none when the answer had no "sequence".
    const std::optional<std::vector<std::int64_t>>& sortIds() const { return m_sortIds; }
    void setSortIds(std::optional<std::vector<std::int64_t>> ids) { m_sortIds = std::move(ids); }
    // None when the answer had no "items".
    const std::optional<std::vector<std::shared_ptr<KoIMSListSyncAckItem>>>& listItems() const {
        return m_items;
    }
    void setListItems(std::optional<std::vector<std::shared_ptr<KoIMSListSyncAckItem>>> items) {
        m_items = std::move(items);
    }
    const std::string& mode() const { return m_mode; }
    void setMode(std::string mode) { m_mode = std::move(mode); }

private:
    std::optional<std::vector<std::int64_t>> m_sortIds;
    std::optional<std::vector<std::shared_ptr<KoIMSListSyncAckItem>>> m_items;
    std::string m_mode;
};

// --- Readers ---------------------------------------------------------------------
// Each reads an answer packet: ackCode = its response code; a body that is
// missing or no XML sets error() (code -1, "<operation> parse xml failed.")
// and nothing else.
std::shared_ptr<KoIMSUserCommListAppendResponse> koIMSReadListAppendAnswer(const KOIMSPacket& answer);
std::shared_ptr<KoIMSUserCommListModifyResponse> koIMSReadListModifyAnswer(const KOIMSPacket& answer);
std::shared_ptr<KoIMSUserCommListDeleteResponse> koIMSReadListDeleteAnswer(const KOIMSPacket& answer);
std::shared_ptr<KoIMSUserCommListSyncResponse> koIMSReadListSyncAnswer(const KOIMSPacket& answer);

}  // namespace ko
