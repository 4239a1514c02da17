// ko::BaseTableAdapter: data source and delegate of one flat list view. It
// keeps the items in display order, one selected item and the one selected
// before it, turns clicks, double clicks and Return into calls to the list's
// owner, and reloads single rows when single items change.
//
// Thread affinity: lives on the main thread. updateList(), updateItem(),
// removeItem(), updateSelectedItem(), reset() and resetSelect() are safe from
// any thread: they run at once on the main thread and are otherwise queued
// there in call order, holding the adapter weakly (a destroyed adapter does
// nothing). Everything else is for the main thread.
#pragma once

#include "UI/logic/list/ITableView.h"
#include "UI/logic/list/TableItem.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace ko {

class BaseTableAdapter : public ITableDelegate, public std::enable_shared_from_this<BaseTableAdapter> {
public:
    // The row answer for "not in the list".
    static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

    BaseTableAdapter() = default;
    ~BaseTableAdapter() override = default;
    BaseTableAdapter(const BaseTableAdapter&) = delete;
    BaseTableAdapter& operator=(const BaseTableAdapter&) = delete;

    // Binds the view weakly and becomes its delegate (call on the main thread,
    // with the adapter held by a shared_ptr).
    void bindTableView(const std::shared_ptr<ITableView>& tableView);
    std::shared_ptr<ITableView> tableView() const { return m_tableView.lock(); }

    bool selectRowCheckMouseDown() const { return m_selectRowCheckMouseDown; }
    void setSelectRowCheckMouseDown(bool check) { m_selectRowCheckMouseDown = check; }

    const TableItemList& list() const { return m_list; }
    const TableItemRef& selectedItem() const { return m_selectedItem; }
    const TableItemRef& lastSelectedItem() const { return m_lastSelectedItem; }

    // List and selection changes; safe from any thread (see the class comment).
    void updateList(TableItemList newList, bool willReloadTable);
    bool updateItem(TableItemRef item);
    void removeItem(TableItemRef item);
    void updateSelectedItem(TableItemRef item);
    void reset();
    void resetSelect();

    // Main thread only.
    void refreshItem(const TableItemRef& item);
    void refreshSelectedItem(std::int64_t row);
    void refreshLastRow();
    std::int64_t lastRowOfSelected() const;
    void deSelectItem(const TableItemRef& item);
    bool listChanged(const TableItemList& other) const;
    TableItemRef getItemAtRow(std::int64_t row) const;

    virtual bool isItem(const TableItemRef& item, const TableItemRef& other) const;
    virtual double heightOfRow(std::int64_t row);
    virtual ICellView* viewForTableRow(std::int64_t row);
    virtual void onItemSelect(const TableItemRef& item);
    virtual void onItemDoubleClick(const TableItemRef& item);

    // ITableDelegate
    std::int64_t numberOfRowsInTableView() override { return static_cast<std::int64_t>(m_list.size()); }
    double tableViewHeightOfRow(std::int64_t row) override { return heightOfRow(row); }
    ICellView* tableViewViewForRow(std::int64_t row) override { return viewForTableRow(row); }
    bool tableViewShouldSelectRow(std::int64_t row) override;
    void onDoubleClick() override;
    bool respondsToEnterClick() const override { return true; }
    void onEnterClick() override;

protected:
    // Runs `work` with this adapter on the main thread (see the class comment).
    void onMainThread(std::function<void(BaseTableAdapter&)> work, int line);
    // The first entry with the same identity as the item, or -1.
    std::int64_t indexOfSameId(const TableItemRef& item) const;
    // The first entry equal to the item (isEqual), or kNotFound.
    std::int64_t indexOfEqual(const TableItemRef& item) const;

private:
    std::weak_ptr<ITableView> m_tableView;
    bool m_selectRowCheckMouseDown = false;
    TableItemList m_list;
    TableItemRef m_selectedItem;
    TableItemRef m_lastSelectedItem;
};

}  // namespace ko
