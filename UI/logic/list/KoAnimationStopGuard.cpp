// The stop-callback guard of layer-style animations (see the header's diagram).
#include "UI/logic/list/KoAnimationStopGuard.h"

#include "Biz/Log/LogHelper.h"
#include "UI/ports/UiPorts.h"

namespace ko {

KoAnimationStopGuard::KoAnimationStopGuard(Scheduler scheduler) : m_scheduler(std::move(scheduler)) {
    if (!m_scheduler)
        m_scheduler = [](Clock::Duration delay, std::function<void()> block) {
            mainThread().after(delay, std::move(block));
        };
}

void KoAnimationStopGuard::setDuration(Clock::Duration duration) {
    m_observing = true;
    std::weak_ptr<KoAnimationStopGuard> weak = weak_from_this();
    if (weak.expired()) return;  // not shared: nobody could be called back safely
    m_scheduler(duration + kGrace, [weak] {
        if (auto self = weak.lock()) self->deadlinePassed();
    });
}

void KoAnimationStopGuard::animationDidStop(bool finished) {
    m_observing = false;
    if (m_onAnimationStop) {
        // Copied first: the callback may drop the last reference to the animation.
        OnAnimationStop callback = m_onAnimationStop;
        callback(finished);
    }
}

void KoAnimationStopGuard::deadlinePassed() {
    if (!m_observing) return;
    m_observing = false;
    if (!m_onAnimationStop) return;
    KO_LOG(LogHelper::kInfo, "动画执行超时回调--->");
    OnAnimationStop callback = std::move(m_onAnimationStop);
    m_onAnimationStop = nullptr;
    callback(true);
}

}  // namespace ko
