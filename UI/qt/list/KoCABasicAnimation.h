// ko::KoCABasicAnimation: a property animation that reports its end through
// one callback, onAnimationStop(finished), and calls it exactly once even
// when the end is never reported: a guard fires at duration + 0.1 s after
// setDuration() with finished = true (see KoAnimationStopGuard).
//
// Made with animation(); start() keeps it alive until its end is reported, as
// the toolkit holds a running animation.
//
// Thread affinity: GUI thread only; the callback runs there.
#pragma once

#include "UI/logic/list/KoAnimationStopGuard.h"

#include <QPointer>
#include <QPropertyAnimation>

#include <memory>

namespace ko {

class KoCABasicAnimation : public std::enable_shared_from_this<KoCABasicAnimation> {
public:
    using OnAnimationStop = KoAnimationStopGuard::OnAnimationStop;

    // An animation of `property` of `target` (a Qt property such as "pos").
    static std::shared_ptr<KoCABasicAnimation> animation(QObject* target, const QByteArray& property);
    ~KoCABasicAnimation();
    KoCABasicAnimation(const KoCABasicAnimation&) = delete;
    KoCABasicAnimation& operator=(const KoCABasicAnimation&) = delete;

    QPropertyAnimation* propertyAnimation() const { return m_animation; }
    void setFromValue(const QVariant& value) { m_animation->setStartValue(value); }
    void setToValue(const QVariant& value) { m_animation->setEndValue(value); }
    void setEasingCurve(const QEasingCurve& curve) { m_animation->setEasingCurve(curve); }
    // Seconds; arms the time-out guard.
    void setDuration(double seconds);
    void setOnAnimationStop(OnAnimationStop callback) { m_guard->setOnAnimationStop(std::move(callback)); }

    void start();
    void stop();
    // The end as reported by the animation (also reachable for tests).
    void animationDidStop(bool finished);

private:
    KoCABasicAnimation() = default;

    QPointer<QPropertyAnimation> m_animation;
    std::shared_ptr<KoAnimationStopGuard> m_guard;
    std::shared_ptr<KoCABasicAnimation> m_running;  // alive while running
};

// The scheduler of the stop guards of the Qt side: the user interface's
// clock, delivered into the Qt event loop.
KoAnimationStopGuard::Scheduler qtAnimationScheduler();

}  // namespace ko
