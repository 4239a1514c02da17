// ko::TableItem: the base of the items that list adapters and context menus
// carry. Adapters treat items as opaque; they only ask two questions of them:
// the owner's identity test (a block of the adapter) and the item's own
// equality, isEqual(), which by default is "the very same object".
//
// Thread affinity: plain value objects; owned by whoever holds them.
#pragma once

#include <memory>
#include <vector>

namespace ko {

class TableItem {
public:
    virtual ~TableItem() = default;
    // Equality used to find the row of an item (the selection before last, an
    // item to refresh or deselect). Subclasses with value semantics override it.
    virtual bool isEqual(const TableItem& other) const { return this == &other; }
};

using TableItemRef = std::shared_ptr<TableItem>;
using TableItemList = std::vector<TableItemRef>;

}  // namespace ko
