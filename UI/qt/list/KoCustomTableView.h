// ko::KoCustomTableView: the one recycling list view of the application. Rows
// hold live widgets (cells), made per reuse identifier by factories the owner
// registers and recycled through one pool per identifier: only the rows in
// view plus one above and one below have a cell. Row heights come from the
// delegate (the adapter) and may differ; the view keeps the rows' top offsets
// as prefix sums, so the row at a point or scroll position is a binary search.
//
// A mouse press marks the view before it asks the delegate whether the row may
// be selected (an adapter may refuse selections no press caused). Return and
// Enter go to the delegate's onEnterClick() when it answers it; the arrow,
// page and Home/End keys ask the same selection question as a click.
//
// The toolkit-free side reaches it as an ITableView through asTableView(),
// which expires with the widget. The vertical scroll bar is the overlay
// scroller, which takes no width from the rows.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/logic/list/ITableView.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class KoCustomScroller;
class MenuController;

// A row's widget: made by a factory for one reuse identifier.
class KoTableCellView : public QWidget, public ICellView {
public:
    explicit KoTableCellView(std::string identifier, QWidget* parent = nullptr)
        : QWidget(parent), m_identifier(std::move(identifier)) {}
    const std::string& identifier() const override { return m_identifier; }

private:
    std::string m_identifier;
};

class KoCustomTableView : public QAbstractScrollArea, public ITableView {
public:
    using CellFactory = std::function<KoTableCellView*(const std::string& identifier)>;

    explicit KoCustomTableView(QWidget* parent = nullptr);
    ~KoCustomTableView() override;

    // The view as the adapters see it; expires when the widget is destroyed.
    std::weak_ptr<ITableView> asTableView() const { return m_self; }
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    // Pops this controller's menu up on a right click (after the click set the clicked row).
    void setMenuController(std::shared_ptr<MenuController> controller);

    KoCustomScroller* scroller() const { return m_scroller; }
    std::int64_t hoveredRow() const { return m_hoveredRow; }
    // The rows' geometry in content coordinates (y down from the first row).
    double rowTop(std::int64_t row) const;
    double rowHeight(std::int64_t row) const;
    // Cells alive now, per identifier (rows in view plus the recycled pool).
    std::size_t liveCellCount() const { return m_live.size(); }
    std::size_t pooledCellCount(const std::string& identifier) const;
    std::size_t madeCellCount() const { return m_made; }
    // The cell shown for a row, or null when the row is not laid out.
    KoTableCellView* cellForRow(std::int64_t row) const;
    void scrollToRow(std::int64_t row);

    // ITableView
    void setTableDelegate(std::weak_ptr<ITableDelegate> delegate) override;
    std::int64_t numberOfRows() const override { return static_cast<std::int64_t>(m_heights.size()); }
    void reloadData() override;
    void reloadRow(std::int64_t row) override;
    void removeRow(std::int64_t row) override;
    ICellView* makeViewWithIdentifier(const std::string& identifier) override;
    std::int64_t rowAtPoint(Point point) const override;
    Point pointerLocation() const override;
    std::int64_t rowForView(const void* view) const override;
    std::int64_t clickedRow() const override { return m_clickedRow; }
    std::int64_t selectedRow() const override { return m_selectedRow; }
    void deselectAll() override;
    void deselectRow(std::int64_t row) override;
    bool hasMouseDownMark() const override { return m_mouseDownMark; }
    void setMouseDownMark(bool marked) override { m_mouseDownMark = marked; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuildOffsets(std::size_t from = 0);
    void updateScrollRange();
    // Recycles cells of rows out of view and asks for the rows coming in.
    void layoutRows();
    KoTableCellView* askCell(std::int64_t row);
    void recycle(KoTableCellView* cell);
    void recycleAll();
    void setHoveredRow(std::int64_t row);
    // Asks the delegate and selects the row when it agrees.
    bool trySelect(std::int64_t row);
    std::int64_t rowAtViewportY(int y) const;

    std::shared_ptr<ITableView> m_self;
    std::weak_ptr<ITableDelegate> m_delegate;
    std::shared_ptr<MenuController> m_menuController;
    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<KoTableCellView*>> m_pool;
    std::map<std::int64_t, KoTableCellView*> m_live;
    std::vector<KoTableCellView*> m_lent;  // handed out during one delegate call
    std::vector<double> m_heights;
    std::vector<double> m_offsets;  // m_offsets[i]: top of row i; one more entry: the total
    std::size_t m_made = 0;
    KoCustomScroller* m_scroller = nullptr;
    std::int64_t m_clickedRow = kNoRow;
    std::int64_t m_selectedRow = kNoRow;
    std::int64_t m_hoveredRow = kNoRow;
    bool m_mouseDownMark = false;
};

}  // namespace ko
