// ko::V2ChatWindowView: the main window as a Qt top-level window. Until the
// login and chat views exist its central view is the placeholder login view;
// the application's menu bar is drawn in it (QtViewFactory attaches it).
//
// Thread affinity: GUI thread only; the closed handler runs there.
#pragma once

#include "UI/ports/views/IV2ChatWindowView.h"

#include <QObject>

#include <functional>
#include <memory>

class QMainWindow;

namespace ko {

class LoginPlaceholderView;

class V2ChatWindowView : public QObject, public IV2ChatWindowView {
public:
    V2ChatWindowView();
    ~V2ChatWindowView() override;

    void show() override;
    void showAndMakeKey() override;
    void close() override;
    void center() override;
    bool isVisible() const override;
    bool isKey() const override;
    bool isMinimized() const override;
    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    std::optional<Rect> screenFrame() const override;
    std::optional<Rect> screenVisibleFrame() const override;
    void setTitle(const std::string& title) override;
    void setClosedHandler(std::function<void()> handler) override;
    void showLoginPlaceholder(const std::string& productName) override;

    QMainWindow* window() const { return m_window.get(); }
    // Null until showLoginPlaceholder().
    LoginPlaceholderView* loginPlaceholder() const { return m_placeholder; }

protected:
    // Sees the window's close event: the user closed it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QMainWindow> m_window;
    LoginPlaceholderView* m_placeholder = nullptr;  // owned by m_window
    std::function<void()> m_closedHandler;
};

}  // namespace ko
