// The recycling list view: prefix-summed row offsets, a cell pool per reuse
// identifier, row backgrounds for hover and selection drawn under the cells,
// and the mouse and keyboard paths into the delegate's selection question.
#include "UI/qt/list/KoCustomTableView.h"

#include "UI/logic/list/MenuController.h"
#include "UI/qt/list/ContextMenuPresenter.h"
#include "UI/qt/list/KoCustomScroller.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace ko {

KoCustomTableView::KoCustomTableView(QWidget* parent)
    : QAbstractScrollArea(parent), m_self(static_cast<ITableView*>(this), [](ITableView*) {}) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    m_scroller = KoCustomScroller::attachOverlay(this);
}

KoCustomTableView::~KoCustomTableView() {
    // Adapters holding the view weakly see it gone from here on.
    m_self.reset();
}

void KoCustomTableView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    m_factories[identifier] = std::move(factory);
}

void KoCustomTableView::setMenuController(std::shared_ptr<MenuController> controller) {
    m_menuController = std::move(controller);
}

void KoCustomTableView::setTableDelegate(std::weak_ptr<ITableDelegate> delegate) {
    m_delegate = std::move(delegate);
}

double KoCustomTableView::rowTop(std::int64_t row) const {
    if (row < 0 || row >= numberOfRows()) return 0;
    return m_offsets[static_cast<std::size_t>(row)];
}

double KoCustomTableView::rowHeight(std::int64_t row) const {
    if (row < 0 || row >= numberOfRows()) return 0;
    return m_heights[static_cast<std::size_t>(row)];
}

std::size_t KoCustomTableView::pooledCellCount(const std::string& identifier) const {
    auto it = m_pool.find(identifier);
    return it == m_pool.end() ? 0 : it->second.size();
}

KoTableCellView* KoCustomTableView::cellForRow(std::int64_t row) const {
    auto it = m_live.find(row);
    return it == m_live.end() ? nullptr : it->second;
}

void KoCustomTableView::rebuildOffsets(std::size_t from) {
    m_offsets.resize(m_heights.size() + 1);
    if (from == 0) m_offsets[0] = 0;
    for (std::size_t i = from; i < m_heights.size(); ++i) m_offsets[i + 1] = m_offsets[i] + m_heights[i];
}

void KoCustomTableView::updateScrollRange() {
    const int total = static_cast<int>(std::ceil(m_offsets.empty() ? 0 : m_offsets.back()));
    const int page = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, total - page));
}

void KoCustomTableView::reloadData() {
    recycleAll();
    const auto delegate = m_delegate.lock();
    const std::int64_t count = delegate ? std::max<std::int64_t>(0, delegate->numberOfRowsInTableView()) : 0;
    m_heights.assign(static_cast<std::size_t>(count), 0);
    for (std::int64_t row = 0; row < count; ++row)
        m_heights[static_cast<std::size_t>(row)] = std::max(0.0, delegate->tableViewHeightOfRow(row));
    rebuildOffsets();
    if (m_selectedRow >= count) m_selectedRow = kNoRow;
    if (m_hoveredRow >= count) m_hoveredRow = kNoRow;
    updateScrollRange();
    layoutRows();
    viewport()->update();
}

void KoCustomTableView::reloadRow(std::int64_t row) {
    const auto delegate = m_delegate.lock();
    if (!delegate || row < 0 || row >= numberOfRows()) return;
    const auto index = static_cast<std::size_t>(row);
    const double height = std::max(0.0, delegate->tableViewHeightOfRow(row));
    if (height != m_heights[index]) {
        m_heights[index] = height;
        rebuildOffsets(index);
        updateScrollRange();
    }
    if (auto it = m_live.find(row); it != m_live.end()) {
        recycle(it->second);
        m_live.erase(it);
        askCell(row);
    }
    layoutRows();
    viewport()->update();
}

void KoCustomTableView::removeRow(std::int64_t row) {
    if (row < 0 || row >= numberOfRows()) return;
    if (auto it = m_live.find(row); it != m_live.end()) {
        recycle(it->second);
        m_live.erase(it);
    }
    std::map<std::int64_t, KoTableCellView*> shifted;
    for (auto [r, cell] : m_live) shifted[r > row ? r - 1 : r] = cell;
    m_live = std::move(shifted);
    m_heights.erase(m_heights.begin() + row);
    rebuildOffsets(static_cast<std::size_t>(row));
    auto follow = [row](std::int64_t& r) {
        if (r == row)
            r = kNoRow;
        else if (r > row)
            --r;
    };
    follow(m_selectedRow);
    follow(m_hoveredRow);
    follow(m_clickedRow);
    updateScrollRange();
    layoutRows();
    viewport()->update();
}

ICellView* KoCustomTableView::makeViewWithIdentifier(const std::string& identifier) {
    KoTableCellView* cell = nullptr;
    auto& pool = m_pool[identifier];
    if (!pool.empty()) {
        cell = pool.back();
        pool.pop_back();
    } else {
        auto factory = m_factories.find(identifier);
        if (factory == m_factories.end() || !factory->second) return nullptr;
        cell = factory->second(identifier);
        if (!cell) return nullptr;
        cell->setParent(viewport());
        cell->installEventFilter(this);
        ++m_made;
    }
    m_lent.push_back(cell);
    return cell;
}

KoTableCellView* KoCustomTableView::askCell(std::int64_t row) {
    const auto delegate = m_delegate.lock();
    if (!delegate) return nullptr;
    m_lent.clear();
    auto* cell = dynamic_cast<KoTableCellView*>(delegate->tableViewViewForRow(row));
    // Cells lent but not returned for the row go back to their pools.
    for (KoTableCellView* lent : m_lent)
        if (lent != cell) m_pool[lent->identifier()].push_back(lent);
    m_lent.clear();
    if (!cell) return nullptr;
    m_live[row] = cell;
    cell->show();
    return cell;
}

void KoCustomTableView::recycle(KoTableCellView* cell) {
    cell->hide();
    m_pool[cell->identifier()].push_back(cell);
}

void KoCustomTableView::recycleAll() {
    for (auto [row, cell] : m_live) recycle(cell);
    m_live.clear();
}

std::int64_t KoCustomTableView::rowAtPoint(Point point) const {
    if (m_heights.empty() || point.y < 0 || point.y >= m_offsets.back()) return kNoRow;
    auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), point.y);
    return static_cast<std::int64_t>(it - m_offsets.begin()) - 1;
}

std::int64_t KoCustomTableView::rowAtViewportY(int y) const {
    return rowAtPoint({0, static_cast<double>(y + verticalScrollBar()->value())});
}

Point KoCustomTableView::pointerLocation() const {
    const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    return {static_cast<double>(p.x()), static_cast<double>(p.y() + verticalScrollBar()->value())};
}

std::int64_t KoCustomTableView::rowForView(const void* view) const {
    if (!view) return kNoRow;
    for (auto [row, cell] : m_live) {
        if (static_cast<const void*>(static_cast<QWidget*>(cell)) == view) return row;
        for (QWidget* child : cell->findChildren<QWidget*>())
            if (static_cast<const void*>(child) == view) return row;
    }
    return kNoRow;
}

void KoCustomTableView::deselectAll() {
    m_selectedRow = kNoRow;
    viewport()->update();
}

void KoCustomTableView::deselectRow(std::int64_t row) {
    if (m_selectedRow == row) deselectAll();
}

void KoCustomTableView::layoutRows() {
    const std::int64_t count = numberOfRows();
    if (count == 0 || m_delegate.expired()) {
        recycleAll();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int height = std::max(1, viewport()->height());
    std::int64_t first = rowAtPoint({0, static_cast<double>(top)});
    std::int64_t last = rowAtPoint({0, static_cast<double>(top + height - 1)});
    if (first == kNoRow) first = count - 1;
    if (last == kNoRow) last = count - 1;
    first = std::max<std::int64_t>(0, first - 1);
    last = std::min(count - 1, last + 1);
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (it->first < first || it->first > last) {
            recycle(it->second);
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
    for (std::int64_t row = first; row <= last; ++row)
        if (!m_live.count(row)) askCell(row);
    const int width = viewport()->width();
    for (auto [row, cell] : m_live) {
        const auto index = static_cast<std::size_t>(row);
        const int y = static_cast<int>(std::lround(m_offsets[index])) - top;
        const int h = static_cast<int>(std::lround(m_offsets[index + 1])) -
                      static_cast<int>(std::lround(m_offsets[index]));
        cell->setGeometry(0, y, width, h);
    }
}

void KoCustomTableView::scrollToRow(std::int64_t row) {
    if (row < 0 || row >= numberOfRows()) return;
    QScrollBar* bar = verticalScrollBar();
    const int top = static_cast<int>(std::floor(rowTop(row)));
    const int bottom = static_cast<int>(std::ceil(rowTop(row) + rowHeight(row)));
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

bool KoCustomTableView::trySelect(std::int64_t row) {
    const auto delegate = m_delegate.lock();
    if (!delegate || row < 0 || row >= numberOfRows()) return false;
    if (!delegate->tableViewShouldSelectRow(row)) return false;
    m_selectedRow = row;
    viewport()->update();
    return true;
}

void KoCustomTableView::setHoveredRow(std::int64_t row) {
    if (row == m_hoveredRow) return;
    m_hoveredRow = row;
    viewport()->update();
}

void KoCustomTableView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Base));
    const int top = verticalScrollBar()->value();
    auto rowRect = [&](std::int64_t row) {
        const int y = static_cast<int>(std::lround(rowTop(row))) - top;
        return QRect(0, y, viewport()->width(), static_cast<int>(std::lround(rowHeight(row))));
    };
    if (m_hoveredRow != kNoRow && m_hoveredRow != m_selectedRow) {
        QColor hover = pal.color(QPalette::Text);
        hover.setAlphaF(0.06f);
        painter.fillRect(rowRect(m_hoveredRow), hover);
    }
    if (m_selectedRow != kNoRow) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        painter.fillRect(rowRect(m_selectedRow), pal.color(group, QPalette::Highlight));
        if (hasFocus()) {
            // Keyboard focus: a thin inner ring on the selected row.
            QColor ring = pal.color(QPalette::HighlightedText);
            ring.setAlphaF(0.5f);
            painter.setPen(QPen(ring, 1));
            painter.drawRect(rowRect(m_selectedRow).adjusted(0, 0, -1, -1));
        }
    }
}

void KoCustomTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void KoCustomTableView::scrollContentsBy(int, int) {
    layoutRows();
    viewport()->update();
}

void KoCustomTableView::mousePressEvent(QMouseEvent* event) {
    const std::int64_t row = rowAtViewportY(static_cast<int>(event->position().y()));
    m_clickedRow = row;
    if (event->button() == Qt::LeftButton) {
        m_mouseDownMark = true;
        if (row != kNoRow) trySelect(row);
    }
    event->accept();
}

void KoCustomTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    m_clickedRow = rowAtViewportY(static_cast<int>(event->position().y()));
    if (auto delegate = m_delegate.lock()) delegate->onDoubleClick();
    event->accept();
}

void KoCustomTableView::mouseMoveEvent(QMouseEvent* event) {
    setHoveredRow(rowAtViewportY(static_cast<int>(event->position().y())));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void KoCustomTableView::keyPressEvent(QKeyEvent* event) {
    const auto delegate = m_delegate.lock();
    const std::int64_t count = numberOfRows();
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (delegate && delegate->respondsToEnterClick()) {
            delegate->onEnterClick();
            event->accept();
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    std::int64_t target = kNoRow;
    const std::int64_t current = m_selectedRow;
    const double page = viewport()->height();
    switch (key) {
        case Qt::Key_Down:
            target = current == kNoRow ? 0 : current + 1;
            break;
        case Qt::Key_Up:
            target = current == kNoRow ? count - 1 : current - 1;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = count - 1;
            break;
        case Qt::Key_PageDown:
            target = current == kNoRow ? 0 : rowAtPoint({0, rowTop(current) + page});
            if (target == kNoRow) target = count - 1;
            break;
        case Qt::Key_PageUp:
            target = current == kNoRow ? 0 : rowAtPoint({0, std::max(0.0, rowTop(current) - page)});
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
    if (target < 0 || target >= count || target == current) return;
    if (trySelect(target)) scrollToRow(target);
}

void KoCustomTableView::contextMenuEvent(QContextMenuEvent* event) {
    m_clickedRow = rowAtViewportY(event->pos().y());  // forwarded from the viewport, in its coordinates
    if (m_menuController) {
        popUpContextMenu(*m_menuController, this);
        event->accept();
    }
}

bool KoCustomTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) setHoveredRow(kNoRow);
    return QAbstractScrollArea::viewportEvent(event);
}

bool KoCustomTableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter)
        for (auto [row, cell] : m_live)
            if (cell == watched) setHoveredRow(row);
    return QAbstractScrollArea::eventFilter(watched, event);
}

void KoCustomTableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void KoCustomTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace ko
