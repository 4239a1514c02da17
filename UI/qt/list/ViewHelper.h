// View helpers: the operations every window uses to build and arrange its
// widgets in code, as free functions on QWidget.
//
// - Pinning a child and rows of children become zero-margin layouts (a grid
//   whose one cell all pinned children share; a row of equal shares).
// - Height and frame-size operations become size rules the helper records on
//   the widget and applies as fixed sizes, so updateConstraintForHeight()
//   never stacks a second rule and findSelfConstraint() finds what was set.
// - There is no visual-effect backdrop on this desktop:
//   insertVibrancyViewBlendingMode() answers null and changes nothing.
//
// Thread affinity: GUI thread only, except moveViewWithAnimation(), which may
// be called from any thread (its work and completion run on the GUI thread).
#pragma once

#include "UI/logic/list/ButtonAdapter.h"

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ko {

// The edges and sizes a layout rule relates.
enum class LayoutAttribute { NotAnAttribute, Leading, Trailing, Top, Bottom, Width, Height };

// One recorded rule: first.attribute = second.secondAttribute + constant, or,
// without a second item, first.attribute = constant.
struct LayoutRule {
    const QObject* first = nullptr;
    LayoutAttribute firstAttribute = LayoutAttribute::NotAnAttribute;
    const QObject* second = nullptr;
    LayoutAttribute secondAttribute = LayoutAttribute::NotAnAttribute;
    double constant = 0;
};

// What a toolkit view made by the view factory hands over for loading: its
// top-level objects in the order of its description. The caller takes them.
class IQtTopLevelObjects {
public:
    virtual ~IQtTopLevelObjects() = default;
    virtual std::vector<QObject*> takeTopLevelObjects(QObject* owner) = 0;
};

// The first top-level object of the view named `name` (made by the installed
// view factory) that is a `cls` or inherits it; null when there is none. The
// caller owns the answer; the other objects are deleted.
QObject* loadWithNibNamed(const std::string& name, QObject* owner, const QMetaObject& cls);

// Deletes every child widget (later, from the event loop) and redraws once.
void removeAllSubViews(QWidget* view);

// Adds the child; with `fit`, pins its four edges to the parent's (a child of
// another size is logged at DEBUG and pinned all the same).
void addSubview(QWidget* parent, QWidget* child, bool fit);
// Adds the child just above or below `sibling` in the stacking order.
void addSubview(QWidget* parent, QWidget* child, bool above, QWidget* sibling, bool fit);
// child.attribute = parent.attribute, applied as the child's alignment in the parent's grid.
void addConstraintForDocking(QWidget* parent, QWidget* child, LayoutAttribute attribute);
// Fixes the widget at its current size (two rules).
void addConstraintForFrameSize(QWidget* view);
// Fixes the height; answers the rule.
const LayoutRule* addConstraintForHeight(QWidget* view, unsigned height);
// Updates the widget's own height rule, or adds one; never a second one.
const LayoutRule* updateConstraintForHeight(QWidget* view, unsigned height);
const LayoutRule* findConstraintFrom(const QWidget* view, const QObject* first,
                                     LayoutAttribute firstAttribute, const QObject* second,
                                     LayoutAttribute secondAttribute);
const LayoutRule* findSelfConstraint(const QWidget* view, LayoutAttribute attribute);
// Every rule recorded on the widget, in order.
std::vector<LayoutRule> layoutRules(const QWidget* view);

// Replaces the children by the views in one row of equal shares.
void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, QWidget* activeView);
// Replaces the children by the views in one row, `spacing` apart, aligned to
// the top or bottom attribute; with `addConstraint` each keeps its current size.
void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, bool addConstraint,
                             LayoutAttribute alignment, int spacing);
void setSubviewsHorizontally(QWidget* parent, const std::vector<QWidget*>& views, bool alignTop, int spacing);

void setKobmBackgroundColor(QWidget* view, const QColor& colour);
// The background set with setKobmBackgroundColor(); invalid when none was set.
QColor kobmBackgroundColor(const QWidget* view);
// A border drawn over the widget's edges (an overlay that follows its size).
void setBorderColor(QWidget* view, const QColor& colour, double width);
// No visual-effect views on this desktop: null, nothing changed.
QWidget* insertVibrancyViewBlendingMode(QWidget* view, int blendingMode);
QWidget* insertVibrancyViewBlendingMode(QWidget* view, int blendingMode, int material);

// Fades the child in at (0, 0) over the duration.
void addSubviewAnimated(QWidget* parent, QWidget* child, double durationSeconds);
// Fades the widget out and deletes it once the duration has passed.
void removeFromSuperviewAnimated(QWidget* view, double durationSeconds);
// The widget's frame, read in its own coordinates, on the screen; zero for null.
QRect convertViewCoordinateToScreen(const QWidget* view);

// Slides `current` out (to the left when `leftToRight`) and `other` in over
// 0.25 s; then hides `current`, shows `other` and runs the completion. When
// `current` is gone before the GUI thread gets to it, nothing happens.
void moveViewWithAnimation(QWidget* current, QWidget* other, bool leftToRight,
                           std::function<void()> onAnimationStop);

// A borderless image-only button; the alternative image shows while pressed,
// images are scaled down to fit, never up.
class KoImageOnlyButton : public QAbstractButton {
public:
    explicit KoImageOnlyButton(QWidget* parent = nullptr);
    void setupImageLayout(const QPixmap& image, const QPixmap& alternativeImage);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
    QPixmap m_alternativeImage;
};

// The button as a ButtonAdapter binds it; lives as long as the button.
std::shared_ptr<IButtonView> buttonView(QAbstractButton* button);

KoImageOnlyButton* buttonWithSize(QSize size, const QPixmap& image, const QPixmap& alternativeImage);

}  // namespace ko
