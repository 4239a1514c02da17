// A table view without a toolkit for the list adapters' tests: it records
// reloads, keeps a pool of cells per identifier, and lets a test play the
// user (click, double click, Return) through the same delegate questions the
// real view asks.
#pragma once

#include "UI/logic/list/ITableView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

class FakeCell : public ko::ICellView {
public:
    explicit FakeCell(std::string id) : id(std::move(id)) {}
    const std::string& identifier() const override { return id; }
    std::string id;
};

class FakeTableView : public ko::ITableView {
public:
    void setTableDelegate(std::weak_ptr<ko::ITableDelegate> d) override { delegate = std::move(d); }
    std::int64_t numberOfRows() const override { return rows; }
    void reloadData() override {
        ++fullReloads;
        if (auto d = delegate.lock()) rows = d->numberOfRowsInTableView();
    }
    void reloadRow(std::int64_t row) override {
        reloadedRows.push_back(row);
        if (auto d = delegate.lock()) lastCell = d->tableViewViewForRow(row);
    }
    void removeRow(std::int64_t row) override {
        removedRows.push_back(row);
        if (row >= 0 && row < rows) --rows;
    }
    ko::ICellView* makeViewWithIdentifier(const std::string& identifier) override {
        auto& cell = cells[identifier];
        if (!cell) cell = std::make_unique<FakeCell>(identifier);
        return cell.get();
    }
    std::int64_t rowAtPoint(ko::Point point) const override {
        const auto row = static_cast<std::int64_t>(point.y / 10);
        return point.y >= 0 && row < rows ? row : kNoRow;
    }
    ko::Point pointerLocation() const override { return pointer; }
    std::int64_t rowForView(const void* view) const override {
        for (const auto& [v, row] : viewRows)
            if (v == view) return row;
        return kNoRow;
    }
    std::int64_t clickedRow() const override { return clicked; }
    std::int64_t selectedRow() const override { return selected; }
    void deselectAll() override {
        ++deselectAlls;
        selected = kNoRow;
    }
    void deselectRow(std::int64_t row) override {
        deselectedRows.push_back(row);
        if (selected == row) selected = kNoRow;
    }
    bool hasMouseDownMark() const override { return mark; }
    void setMouseDownMark(bool marked) override { mark = marked; }

    // The user's side.
    bool click(std::int64_t row) {
        mark = true;
        clicked = row;
        return askSelect(row);
    }
    bool askSelect(std::int64_t row) {
        auto d = delegate.lock();
        if (!d || !d->tableViewShouldSelectRow(row)) return false;
        selected = row;
        return true;
    }
    void doubleClick(std::int64_t row) {
        clicked = row;
        if (auto d = delegate.lock()) d->onDoubleClick();
    }
    void pressReturn() {
        if (auto d = delegate.lock(); d && d->respondsToEnterClick()) d->onEnterClick();
    }
    void clearRecords() {
        fullReloads = 0;
        reloadedRows.clear();
        removedRows.clear();
        deselectAlls = 0;
    }

    std::weak_ptr<ko::ITableDelegate> delegate;
    std::int64_t rows = 0;
    int fullReloads = 0;
    std::vector<std::int64_t> reloadedRows;
    std::vector<std::int64_t> removedRows;
    std::vector<std::int64_t> deselectedRows;
    int deselectAlls = 0;
    std::map<std::string, std::unique_ptr<FakeCell>> cells;
    ko::ICellView* lastCell = nullptr;
    std::vector<std::pair<const void*, std::int64_t>> viewRows;
    ko::Point pointer{-1, -1};
    std::int64_t clicked = kNoRow;
    std::int64_t selected = kNoRow;
    bool mark = false;
};

}  // namespace uitest
