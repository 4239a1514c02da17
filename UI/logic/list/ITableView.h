// ko::ITableView, ko::ICellView, ko::ITableDelegate: the recycling list view as
// the toolkit-free side sees it, and what the view asks of its adapter.
//
// The view keeps its cells; the adapter receives them as raw ICellView
// pointers that are valid until the view next recycles them, and never keeps
// them. Rows are signed 64-bit; -1 stands for "no row".
//
// Thread affinity: main thread only, on both sides.
#pragma once

#include "UI/ports/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

// One reusable cell view of a row; the toolkit's widget behind it is opaque.
class ICellView {
public:
    virtual ~ICellView() = default;
    // The reuse identifier the cell was made for.
    virtual const std::string& identifier() const = 0;
};

// What a table view asks of its delegate and data source (the adapter).
class ITableDelegate {
public:
    virtual ~ITableDelegate() = default;

    virtual std::int64_t numberOfRowsInTableView() = 0;
    virtual double tableViewHeightOfRow(std::int64_t row) = 0;
    // The cell of a row, made with ITableView::makeViewWithIdentifier(); null: the row shows nothing.
    virtual ICellView* tableViewViewForRow(std::int64_t row) = 0;
    // Asked before the view selects a row, by a click or by the keyboard.
    virtual bool tableViewShouldSelectRow(std::int64_t row) = 0;
    // The view's double-click action.
    virtual void onDoubleClick() = 0;
    // Return or Enter: sent only when the delegate answers it.
    virtual bool respondsToEnterClick() const { return false; }
    virtual void onEnterClick() {}
};

class ITableView {
public:
    static constexpr std::int64_t kNoRow = -1;

    virtual ~ITableView() = default;

    // The view asks this delegate for rows, heights, cells and selections; it
    // holds it weakly.
    virtual void setTableDelegate(std::weak_ptr<ITableDelegate> delegate) = 0;

    virtual std::int64_t numberOfRows() const = 0;
    // Asks the delegate again for everything.
    virtual void reloadData() = 0;
    // Asks the delegate again for one row's cell (column 0); a row outside the
    // view's rows is ignored.
    virtual void reloadRow(std::int64_t row) = 0;
    // Takes one row out of the view; later rows move up and the count follows.
    virtual void removeRow(std::int64_t row) = 0;

    // A cell for the identifier: a recycled one, or a new one made by the
    // view's factory for that identifier; null when there is no such factory.
    virtual ICellView* makeViewWithIdentifier(const std::string& identifier) = 0;

    // The row at a point of the view's content (y down from the first row), or kNoRow.
    virtual std::int64_t rowAtPoint(Point point) const = 0;
    // The pointer's current position in the same coordinates.
    virtual Point pointerLocation() const = 0;
    // The row whose cell holds `view` (the cell itself or a control inside it), or kNoRow.
    virtual std::int64_t rowForView(const void* view) const = 0;

    // The row of the last click, kNoRow when the click hit no row.
    virtual std::int64_t clickedRow() const = 0;
    virtual std::int64_t selectedRow() const = 0;
    virtual void deselectAll() = 0;
    virtual void deselectRow(std::int64_t row) = 0;

    // The mark a mouse press leaves on the view before it asks for a selection.
    virtual bool hasMouseDownMark() const = 0;
    virtual void setMouseDownMark(bool marked) = 0;
};

}  // namespace ko
