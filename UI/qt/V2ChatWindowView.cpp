// The main window's Qt side. close() hides the window (the coordinator shows
// it again later); a close by the user goes through the close event, which is
// the one the closed handler hears.
#include "UI/qt/V2ChatWindowView.h"

#include "UI/qt/LoginPlaceholderView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace ko {
namespace {

constexpr int kDefaultWidth = 880;   // px
constexpr int kDefaultHeight = 600;  // px
constexpr int kMinimumWidth = 640;   // px
constexpr int kMinimumHeight = 440;  // px

Rect rectFromQt(const QRect& r) {
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

}  // namespace

V2ChatWindowView::V2ChatWindowView() : m_window(std::make_unique<QMainWindow>()) {
    m_window->setObjectName(QStringLiteral("V2ChatWindow"));
    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_window->resize(kDefaultWidth, kDefaultHeight);
    m_window->installEventFilter(this);
}

V2ChatWindowView::~V2ChatWindowView() {
    if (m_window) m_window->removeEventFilter(this);
}

void V2ChatWindowView::show() {
    const bool was = m_window->testAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    m_window->show();
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, was);
}

void V2ChatWindowView::showAndMakeKey() {
    if (m_window->isMinimized()) {
        m_window->showNormal();
    } else {
        m_window->show();
    }
    m_window->raise();
    m_window->activateWindow();
}

void V2ChatWindowView::close() {
    m_window->hide();
}

void V2ChatWindowView::center() {
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect geometry = m_window->geometry();
    geometry.moveCenter(area.center());
    m_window->setGeometry(geometry);
}

bool V2ChatWindowView::isVisible() const {
    return m_window->isVisible();
}

bool V2ChatWindowView::isKey() const {
    return m_window->isActiveWindow();
}

bool V2ChatWindowView::isMinimized() const {
    return m_window->isMinimized();
}

Rect V2ChatWindowView::frame() const {
    return rectFromQt(m_window->geometry());
}

void V2ChatWindowView::setFrame(const Rect& frame) {
    m_window->setGeometry(QRect(qRound(frame.x), qRound(frame.y), qRound(frame.width), qRound(frame.height)));
    m_window->update();
}

std::optional<Rect> V2ChatWindowView::screenFrame() const {
    if (!m_window->screen()) return std::nullopt;
    return rectFromQt(m_window->screen()->geometry());
}

std::optional<Rect> V2ChatWindowView::screenVisibleFrame() const {
    if (!m_window->screen()) return std::nullopt;
    return rectFromQt(m_window->screen()->availableGeometry());
}

void V2ChatWindowView::setTitle(const std::string& title) {
    m_window->setWindowTitle(QString::fromStdString(title));
}

void V2ChatWindowView::setClosedHandler(std::function<void()> handler) {
    m_closedHandler = std::move(handler);
}

void V2ChatWindowView::showLoginPlaceholder(const std::string& productName) {
    if (!m_placeholder) {
        m_placeholder = new LoginPlaceholderView;
        m_window->setCentralWidget(m_placeholder);
    }
    const QString name = QString::fromStdString(productName);
    m_placeholder->setProductName(name);
    if (m_window->windowTitle().isEmpty()) m_window->setWindowTitle(name);
}

bool V2ChatWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::Close && m_closedHandler) {
        // After the event: the handler may drop this view, and with it the
        // window whose event is being delivered.
        QMetaObject::invokeMethod(this, m_closedHandler, Qt::QueuedConnection);
    }
    return false;
}

}  // namespace ko
