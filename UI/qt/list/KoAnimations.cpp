// The animation types with end callbacks: the guarded property animation,
// the group, and the frame-driven adapter with progress marks.
#include "Biz/Log/LogHelper.h"
#include "UI/qt/list/AnimationAdapter.h"
#include "UI/qt/list/KoCAAnimationGroup.h"
#include "UI/qt/list/KoCABasicAnimation.h"
#include "UI/qt/list/ListUiTimer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace ko {

KoAnimationStopGuard::Scheduler qtAnimationScheduler() {
    return [](Clock::Duration delay, std::function<void()> block) {
        ListUiTimer::after(delay, QCoreApplication::instance(), std::move(block));
    };
}

namespace {

// Reports the animation's stop to its owner, with finished when it ran to its end.
template <class Owner>
void koAnimationsReportStop(QAbstractAnimation* animation, std::weak_ptr<Owner> owner) {
    QObject::connect(animation, &QAbstractAnimation::stateChanged, animation,
                     [animation, owner](QAbstractAnimation::State now, QAbstractAnimation::State) {
                         if (now != QAbstractAnimation::Stopped) return;
                         if (auto live = owner.lock())
                             live->animationDidStop(animation->currentTime() >= animation->totalDuration());
                     });
}

// Stops an animation without reporting and deletes it from the event loop
// (its owner may go inside the animation's own signal).
void koAnimationsRetire(QAbstractAnimation* animation) {
    if (!animation) return;
    animation->disconnect();
    animation->stop();
    animation->deleteLater();
}

}  // namespace

// ---- KoCABasicAnimation

std::shared_ptr<KoCABasicAnimation> KoCABasicAnimation::animation(QObject* target,
                                                                  const QByteArray& property) {
    std::shared_ptr<KoCABasicAnimation> self(new KoCABasicAnimation);
    self->m_guard = std::make_shared<KoAnimationStopGuard>(qtAnimationScheduler());
    self->m_animation = new QPropertyAnimation(target, property);
    koAnimationsReportStop(self->m_animation.data(), std::weak_ptr<KoCABasicAnimation>(self));
    KO_LOG(LogHelper::kDebug, "KoCABasicAnimation init");
    return self;
}

KoCABasicAnimation::~KoCABasicAnimation() {
    koAnimationsRetire(m_animation);
    KO_LOG(LogHelper::kDebug, "KoCABasicAnimation dealloc");
}

void KoCABasicAnimation::setDuration(double seconds) {
    const double clamped = std::max(0.0, seconds);
    m_animation->setDuration(static_cast<int>(std::lround(clamped * 1000)));
    m_guard->setDuration(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(clamped)));
}

void KoCABasicAnimation::start() {
    if (!m_animation) return;
    m_running = shared_from_this();
    m_animation->start();
}

void KoCABasicAnimation::stop() {
    if (m_animation) m_animation->stop();
}

void KoCABasicAnimation::animationDidStop(bool finished) {
    // Held for the call: the callback may drop the owner's last reference.
    std::shared_ptr<KoCABasicAnimation> keep = std::move(m_running);
    if (m_guard->isObserving()) m_guard->animationDidStop(finished);
}

// ---- KoCAAnimationGroup

std::shared_ptr<KoCAAnimationGroup> KoCAAnimationGroup::animation() {
    std::shared_ptr<KoCAAnimationGroup> self(new KoCAAnimationGroup);
    // The guard's stop rule without its deadline: the duration is never set.
    self->m_guard = std::make_shared<KoAnimationStopGuard>(qtAnimationScheduler());
    self->m_group = new QParallelAnimationGroup;
    koAnimationsReportStop(self->m_group.data(), std::weak_ptr<KoCAAnimationGroup>(self));
    return self;
}

KoCAAnimationGroup::~KoCAAnimationGroup() {
    koAnimationsRetire(m_group);
}

void KoCAAnimationGroup::start() {
    if (!m_group) return;
    m_running = shared_from_this();
    m_group->start();
}

void KoCAAnimationGroup::stop() {
    if (m_group) m_group->stop();
}

void KoCAAnimationGroup::animationDidStop(bool finished) {
    std::shared_ptr<KoCAAnimationGroup> keep = std::move(m_running);
    if (m_guard->isObserving()) m_guard->animationDidStop(finished);
}

// ---- AnimationAdapter

namespace {

QEasingCurve animationAdapterCurve(int curve) {
    switch (curve) {
        case 0:
            return QEasingCurve::InOutQuad;
        case 1:
            return QEasingCurve::InQuad;
        case 2:
            return QEasingCurve::OutQuad;
        default:
            return QEasingCurve::Linear;
    }
}

}  // namespace

AnimationAdapter::AnimationAdapter(double durationSeconds, int animationCurve)
    : m_animation(new QVariantAnimation) {
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(static_cast<int>(std::lround(std::max(0.0, durationSeconds) * 1000)));
    m_animation->setEasingCurve(animationAdapterCurve(animationCurve));
    QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_animation,
                     [this](const QVariant& value) { advanceToProgress(value.toFloat()); });
    QObject::connect(m_animation, &QAbstractAnimation::finished, m_animation, [this] {
        advanceToProgress(1);
        if (m_didEnd) m_didEnd();
    });
}

AnimationAdapter::~AnimationAdapter() {
    if (m_animation) {
        m_animation->disconnect();
        m_animation->stop();
        delete m_animation;
    }
}

void AnimationAdapter::setProgressMarks(std::vector<float> marks) {
    std::sort(marks.begin(), marks.end());
    m_marks = std::move(marks);
    m_nextMark = 0;
}

bool AnimationAdapter::startAnimation() {
    if (m_shouldStart && !m_shouldStart()) return false;
    m_progress = 0;
    m_nextMark = 0;
    m_animation->start();
    return true;
}

void AnimationAdapter::stopAnimation() {
    if (m_animation->state() == QAbstractAnimation::Stopped) return;
    m_animation->stop();
    if (m_didStop) m_didStop();
}

bool AnimationAdapter::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

float AnimationAdapter::currentProgress() const {
    return m_progress;
}

float AnimationAdapter::currentValue() const {
    return m_valueForProgress ? m_valueForProgress(m_progress) : 0.0f;
}

void AnimationAdapter::advanceToProgress(float progress) {
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    while (m_nextMark < m_marks.size() && m_marks[m_nextMark] <= m_progress) {
        const float mark = m_marks[m_nextMark++];
        if (m_didReachMark) m_didReachMark(mark);
    }
}

}  // namespace ko
