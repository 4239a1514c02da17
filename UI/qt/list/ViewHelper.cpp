// View helpers (see the header): layouts for pinning and rows, recorded size
// rules, looks, fades, screen coordinates, the sliding switch and the
// image-only button.
#include "UI/qt/list/ViewHelper.h"

#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/list/KoCABasicAnimation.h"
#include "UI/qt/list/ListUiTimer.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStyleOptionFocusRect>

#include <deque>

namespace ko {

namespace {

constexpr const char* kRuleStoreName = "koLayoutRules";
constexpr const char* kBorderName = "koBorderOverlay";
constexpr const char* kBackgroundProperty = "kobm_backgroundColor";

class ViewHelperRuleStore : public QObject {
public:
    explicit ViewHelperRuleStore(QObject* parent) : QObject(parent) { setObjectName(kRuleStoreName); }
    std::deque<LayoutRule> rules;  // a deque: answered pointers stay valid
};

ViewHelperRuleStore* ruleStore(const QWidget* view, bool create) {
    for (QObject* child : view->children())
        if (child->objectName() == kRuleStoreName)
            if (auto* store = dynamic_cast<ViewHelperRuleStore*>(child)) return store;
    return create ? new ViewHelperRuleStore(const_cast<QWidget*>(view)) : nullptr;
}

const LayoutRule* record(QWidget* owner, LayoutRule rule) {
    auto* store = ruleStore(owner, true);
    store->rules.push_back(rule);
    return &store->rules.back();
}

// The grid whose one cell holds every pinned child.
QGridLayout* pinGrid(QWidget* parent) {
    if (auto* grid = dynamic_cast<QGridLayout*>(parent->layout())) return grid;
    if (QLayout* other = parent->layout()) {
        // A row made earlier: replace it, keeping its widgets as children.
        delete other;
    }
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

void pin(QWidget* parent, QWidget* child) {
    pinGrid(parent)->addWidget(child, 0, 0);
    for (LayoutAttribute a :
         {LayoutAttribute::Leading, LayoutAttribute::Trailing, LayoutAttribute::Top, LayoutAttribute::Bottom})
        record(parent, {child, a, parent, a, 0});
}

std::string describe(const QObject* object) {
    std::string text = object->metaObject()->className();
    if (!object->objectName().isEmpty()) text += " " + object->objectName().toStdString();
    return text;
}

// Removes the children that are not to be kept; deletes them from the loop.
void clearChildren(QWidget* parent, const std::vector<QWidget*>& keep) {
    delete parent->layout();
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || std::find(keep.begin(), keep.end(), child) != keep.end()) continue;
        if (child->objectName() == kBorderName) continue;
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
}

class ViewHelperBorder : public QWidget {
public:
    ViewHelperBorder(QWidget* parent, QColor colour, double width)
        : QWidget(parent), m_colour(colour), m_width(width) {
        setObjectName(kBorderName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        raise();
        show();
    }
    void set(QColor colour, double width) {
        m_colour = colour;
        m_width = width;
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        if (event->type() == QEvent::ChildAdded) raise();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        if (m_width <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_colour, m_width));
        const double inset = m_width / 2;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }

private:
    QColor m_colour;
    double m_width;
};

// Holds a button's IButtonView for as long as the button lives.
class ViewHelperButtonView : public QObject, public IButtonView {
public:
    explicit ViewHelperButtonView(QAbstractButton* button) : QObject(button) {
        setObjectName("koButtonView");
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_action) m_action();
        });
    }
    void setAction(std::function<void()> action) override { m_action = std::move(action); }
    std::shared_ptr<IButtonView> self;

private:
    std::function<void()> m_action;
};

}  // namespace

std::shared_ptr<IButtonView> buttonView(QAbstractButton* button) {
    if (!button) return nullptr;
    for (QObject* child : button->children())
        if (auto* view = dynamic_cast<ViewHelperButtonView*>(child)) return view->self;
    auto* view = new ViewHelperButtonView(button);
    // Owned by the button (its QObject child); the handle never deletes it and
    // expires with it, so adapters holding it weakly see the button gone.
    view->self = std::shared_ptr<IButtonView>(static_cast<IButtonView*>(view), [](IButtonView*) {});
    return view->self;
}

QObject* loadWithNibNamed(const std::string& name, QObject* owner, const QMetaObject& cls) {
    const auto& views = uiPorts().views;
    if (!views) return nullptr;
    auto made = views->makeWindowView(name);
    auto* source = dynamic_cast<IQtTopLevelObjects*>(made.get());
    if (!source) return nullptr;
    QObject* found = nullptr;
    for (QObject* object : source->takeTopLevelObjects(owner)) {
        if (!found && object && object->metaObject()->inherits(&cls))
            found = object;
        else if (object)
            object->deleteLater();
    }
    return found;
}

void removeAllSubViews(QWidget* view) {
    if (!view) return;
    view->setUpdatesEnabled(false);
    clearChildren(view, {});
    view->setUpdatesEnabled(true);
    view->update();
}

void addSubview(QWidget* parent, QWidget* child, bool fit) {
    if (!parent || !child) return;
    child->setParent(parent);
    if (fit) {
        if (child->height() != parent->height() || child->width() != parent->width())
            KO_LOG(LogHelper::kDebug, "aView=" + describe(child) + ", self=" + describe(parent));
        pin(parent, child);
    }
    child->show();
}

void addSubview(QWidget* parent, QWidget* child, bool above, QWidget* sibling, bool fit) {
    if (!parent || !child) return;
    child->setParent(parent);
    if (fit) pin(parent, child);
    child->show();
    if (!sibling || sibling->parentWidget() != parent) return;
    if (!above) {
        child->stackUnder(sibling);
        return;
    }
    // Just above the sibling: under whatever was stacked right above it.
    const QObjectList& order = parent->children();
    const qsizetype at = order.indexOf(sibling);
    for (qsizetype i = at + 1; i < order.size(); ++i)
        if (auto* next = qobject_cast<QWidget*>(order[i]); next && next != child) {
            child->stackUnder(next);
            return;
        }
    child->raise();
}

void addConstraintForDocking(QWidget* parent, QWidget* child, LayoutAttribute attribute) {
    if (!parent || !child) return;
    QGridLayout* grid = pinGrid(parent);
    if (grid->indexOf(child) < 0) grid->addWidget(child, 0, 0);
    Qt::Alignment align;
    if (QLayoutItem* item = grid->itemAt(grid->indexOf(child))) align = item->alignment();
    switch (attribute) {
        case LayoutAttribute::Leading:
            align |= Qt::AlignLeft;
            break;
        case LayoutAttribute::Trailing:
            align |= Qt::AlignRight;
            break;
        case LayoutAttribute::Top:
            align |= Qt::AlignTop;
            break;
        case LayoutAttribute::Bottom:
            align |= Qt::AlignBottom;
            break;
        default:
            break;
    }
    grid->setAlignment(child, align);
    record(parent, {child, attribute, parent, attribute, 0});
}

void addConstraintForFrameSize(QWidget* view) {
    if (!view) return;
    view->setFixedSize(view->size());
    record(view, {view, LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute,
                  static_cast<double>(view->width())});
    record(view, {view, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute,
                  static_cast<double>(view->height())});
}

const LayoutRule* addConstraintForHeight(QWidget* view, unsigned height) {
    if (!view) return nullptr;
    view->setFixedHeight(static_cast<int>(height));
    return record(view, {view, LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute,
                         static_cast<double>(height)});
}

const LayoutRule* updateConstraintForHeight(QWidget* view, unsigned height) {
    if (!view) return nullptr;
    if (auto* rule = const_cast<LayoutRule*>(findSelfConstraint(view, LayoutAttribute::Height))) {
        rule->constant = height;
        view->setFixedHeight(static_cast<int>(height));
        return rule;
    }
    return addConstraintForHeight(view, height);
}

const LayoutRule* findConstraintFrom(const QWidget* view, const QObject* first,
                                     LayoutAttribute firstAttribute, const QObject* second,
                                     LayoutAttribute secondAttribute) {
    if (!view) return nullptr;
    auto* store = ruleStore(view, false);
    if (!store) return nullptr;
    for (const LayoutRule& rule : store->rules)
        if (rule.first == first && rule.second == second && rule.firstAttribute == firstAttribute &&
            rule.secondAttribute == secondAttribute)
            return &rule;
    return nullptr;
}

const LayoutRule* findSelfConstraint(const QWidget* view, LayoutAttribute attribute) {
    return findConstraintFrom(view, view, attribute, nullptr, LayoutAttribute::NotAnAttribute);
}

std::vector<LayoutRule> layoutRules(const QWidget* view) {
    auto* store = view ? ruleStore(view, false) : nullptr;
    if (!store) return {};
    return {store->rules.begin(), store->rules.end()};
}

void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, QWidget*) {
    if (!parent) return;
    clearChildren(parent, views);
    if (views.empty()) return;
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* view : views) {
        if (!view) continue;
        view->setParent(parent);
        view->setMinimumWidth(0);
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(view, 1);  // equal stretches: equal shares whatever the size hints
        view->show();
    }
}

void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, bool addConstraint,
                             LayoutAttribute alignment, int spacing) {
    if (!parent) return;
    clearChildren(parent, views);
    if (views.empty()) return;
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    const Qt::Alignment align = alignment == LayoutAttribute::Top      ? Qt::AlignTop
                                : alignment == LayoutAttribute::Bottom ? Qt::AlignBottom
                                                                       : Qt::Alignment();
    for (QWidget* view : views) {
        if (!view) continue;
        if (addConstraint) addConstraintForFrameSize(view);
        view->setParent(parent);
        row->addWidget(view, 0, align);
        view->show();
    }
}

void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, bool alignTop,
                             int spacing) {
    setSubviewsHorizontally(parent, views, false, alignTop ? LayoutAttribute::Top : LayoutAttribute::Bottom,
                            spacing);
}

void setKobmBackgroundColor(QWidget* view, const QColor& colour) {
    if (!view) return;
    QPalette pal = view->palette();
    pal.setColor(view->backgroundRole(), colour);
    view->setPalette(pal);
    view->setAutoFillBackground(colour.isValid());
    view->setProperty(kBackgroundProperty, colour);
    view->update();
}

QColor kobmBackgroundColor(const QWidget* view) {
    if (!view) return {};
    return view->property(kBackgroundProperty).value<QColor>();
}

void setBorderColor(QWidget* view, const QColor& colour, double width) {
    if (!view) return;
    for (QObject* child : view->children())
        if (child->objectName() == kBorderName)
            if (auto* border = dynamic_cast<ViewHelperBorder*>(child)) {
                border->set(colour, width);
                return;
            }
    new ViewHelperBorder(view, colour, width);
}

QWidget* insertVibrancyViewBlendingMode(QWidget*, int) {
    return nullptr;
}

QWidget* insertVibrancyViewBlendingMode(QWidget*, int, int) {
    return nullptr;
}

void addSubviewAnimated(QWidget* parent, QWidget* child, double durationSeconds) {
    if (!parent || !child) return;
    auto* effect = new QGraphicsOpacityEffect(child);
    effect->setOpacity(0);
    child->setGraphicsEffect(effect);
    child->move(0, 0);
    child->setParent(parent);
    child->show();
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(static_cast<int>(std::max(0.0, durationSeconds) * 1000));
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void removeFromSuperviewAnimated(QWidget* view, double durationSeconds) {
    if (!view) return;
    auto* effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(static_cast<int>(std::max(0.0, durationSeconds) * 1000));
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    const auto delay = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::max(0.0, durationSeconds)));
    ListUiTimer::after(delay, view, [view] {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    });
}

QRect convertViewCoordinateToScreen(const QWidget* view) {
    if (!view) return {};
    const QRect frame = view->geometry();
    return {view->mapToGlobal(frame.topLeft()), frame.size()};
}

void moveViewWithAnimation(QWidget* current, QWidget* other, bool leftToRight,
                           std::function<void()> onAnimationStop) {
    QPointer<QWidget> weakCurrent(current);
    QPointer<QWidget> weakOther(other);
    ExecutionHelper::invokeOnMainThread(
        [weakCurrent, weakOther, leftToRight, onAnimationStop = std::move(onAnimationStop)] {
            if (!weakCurrent) return;
            QWidget* current = weakCurrent;
            const QPoint home = current->pos();
            const int w = current->width();
            current->show();
            if (weakOther) weakOther->show();
            const int out = leftToRight ? -w : w;
            auto a = KoCABasicAnimation::animation(current, "pos");
            a->setFromValue(home);
            a->setToValue(home + QPoint(out, 0));
            a->setEasingCurve(QEasingCurve::InQuad);
            a->setDuration(0.25);
            std::shared_ptr<KoCABasicAnimation> b;
            if (weakOther) {
                b = KoCABasicAnimation::animation(weakOther.data(), "pos");
                b->setFromValue(home - QPoint(out, 0));
                b->setToValue(home);
                b->setEasingCurve(QEasingCurve::InQuad);
            }
            auto finish = [weakCurrent, weakOther, home, a, onAnimationStop](bool) mutable {
                if (!weakCurrent) return;
                a->stop();
                // Both end where they started, one hidden, so a later slide
                // back finds them at the same place.
                weakCurrent->hide();
                weakCurrent->move(home);
                if (weakOther) {
                    weakOther->move(home);
                    weakOther->show();
                }
                a.reset();
                if (onAnimationStop) onAnimationStop();
            };
            if (b) {
                b->setOnAnimationStop(std::move(finish));
                b->setDuration(0.25);
                a->start();
                b->start();
            } else {
                a->setOnAnimationStop(std::move(finish));
                a->setDuration(0.25);
                a->start();
            }
        },
        __FILE__, __LINE__);
}

KoImageOnlyButton::KoImageOnlyButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void KoImageOnlyButton::setupImageLayout(const QPixmap& image, const QPixmap& alternativeImage) {
    m_image = image;
    m_alternativeImage = alternativeImage;
    setText({});
    updateGeometry();
    update();
}

QSize KoImageOnlyButton::sizeHint() const {
    if (m_image.isNull()) return {16, 16};
    return m_image.deviceIndependentSize().toSize();
}

void KoImageOnlyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& shown = (isDown() && !m_alternativeImage.isNull()) ? m_alternativeImage : m_image;
    if (!shown.isNull()) {
        // Scaled down to fit, never up; centred.
        QSizeF size = shown.deviceIndependentSize();
        if (size.width() > width() || size.height() > height())
            size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, shown, QRectF(shown.rect()));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

KoImageOnlyButton* buttonWithSize(QSize size, const QPixmap& image, const QPixmap& alternativeImage) {
    auto* button = new KoImageOnlyButton;
    button->setGeometry(0, 0, size.width(), size.height());
    button->setupImageLayout(image, alternativeImage);
    return button;
}

}  // namespace ko
