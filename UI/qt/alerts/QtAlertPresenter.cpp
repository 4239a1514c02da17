// Popovers are owned by the coordinator through IPopover; the adapter below
// deletes its window (later, from the event loop) when the coordinator lets go.
#include "UI/qt/alerts/QtAlertPresenter.h"

#include "UI/ports/IWindowView.h"
#include "UI/qt/QtViewFactory.h"
#include "UI/qt/alerts/KoAlert.h"
#include "UI/qt/alerts/KoPopoverWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <QVariantAnimation>

namespace ko {
namespace {

class QtPopover : public IPopover {
public:
    explicit QtPopover(KoPopoverWindow* window) : m_window(window) {}
    // The window goes out of sight at once; it is deleted from the event loop.
    ~QtPopover() override {
        if (!m_window) return;
        m_window->hide();
        m_window->deleteLater();
    }
    Rect frame() const override {
        if (!m_window) return {};
        const QRect r = m_window->geometry();
        return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    }
    void setOrigin(const Point& origin) override {
        if (m_window)
            m_window->move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)));
    }
    void orderFront() override {
        if (m_window) m_window->orderFront();
    }
    bool isVisible() const override { return m_window && m_window->isVisible() && !m_window->isFading(); }
    void close() override {
        if (m_window) m_window->fadeOut();
    }
    void closeNow() override {
        if (m_window) m_window->closeNow();
    }

private:
    QPointer<KoPopoverWindow> m_window;
};

}  // namespace

QtAlertPresenter::QtAlertPresenter(std::shared_ptr<CaptureExclusion> exclusion)
    : m_exclusion(std::move(exclusion)) {}

void QtAlertPresenter::presentAlert(const AlertContent& alert, const AlertAttachment& where,
                                    Completion completion) {
    QWidget* parent = QtViewFactory::widgetOf(where.window);
    const bool sheet = where.kind == AlertAttachment::Kind::kSheet && parent;
    auto* dialog = new KoAlert(alert, sheet ? Qt::WindowModal : Qt::ApplicationModal, parent, m_exclusion);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setCompletion(std::move(completion));
    dialog->present();
}

std::shared_ptr<IPopover> QtAlertPresenter::makePopover(const PopoverSpec& spec) {
    return std::make_shared<QtPopover>(new KoPopoverWindow(spec, m_exclusion));
}

double QtAlertPresenter::textWidth(const std::string& text, double pointSize) const {
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text));
}

void QtAlertPresenter::animateWindowOrigin(const std::shared_ptr<IWindowView>& window,
                                           std::vector<Point> keyFrames, std::chrono::milliseconds duration) {
    if (!window || keyFrames.size() < 2) return;
    auto* animation = new QVariantAnimation(qApp);
    animation->setDuration(static_cast<int>(duration.count()));
    const double last = static_cast<double>(keyFrames.size() - 1);
    for (std::size_t i = 0; i < keyFrames.size(); ++i)
        animation->setKeyValueAt(static_cast<double>(i) / last, QPointF(keyFrames[i].x, keyFrames[i].y));
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [weak = std::weak_ptr<IWindowView>(window)](const QVariant& value) {
                         const auto view = weak.lock();
                         if (!view) return;
                         Rect frame = view->frame();
                         const QPointF origin = value.toPointF();
                         frame.x = origin.x();
                         frame.y = origin.y();
                         view->setFrame(frame);
                     });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace ko
