// ko::KoCAAnimationGroup: animations run together, with one onAnimationStop
// callback for the group's end. No time-out guard.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/logic/list/KoAnimationStopGuard.h"

#include <QParallelAnimationGroup>
#include <QPointer>

#include <functional>
#include <memory>

namespace ko {

class KoCAAnimationGroup : public std::enable_shared_from_this<KoCAAnimationGroup> {
public:
    using OnAnimationStop = KoAnimationStopGuard::OnAnimationStop;

    static std::shared_ptr<KoCAAnimationGroup> animation();
    ~KoCAAnimationGroup();
    KoCAAnimationGroup(const KoCAAnimationGroup&) = delete;
    KoCAAnimationGroup& operator=(const KoCAAnimationGroup&) = delete;

    // The group takes ownership of the animation.
    void addAnimation(QAbstractAnimation* animation) { m_group->addAnimation(animation); }
    QParallelAnimationGroup* group() const { return m_group; }
    void setOnAnimationStop(OnAnimationStop callback) { m_guard->setOnAnimationStop(std::move(callback)); }

    void start();
    void stop();
    void animationDidStop(bool finished);

private:
    KoCAAnimationGroup() = default;

    QPointer<QParallelAnimationGroup> m_group;
    std::shared_ptr<KoAnimationStopGuard> m_guard;
    std::shared_ptr<KoCAAnimationGroup> m_running;
};

}  // namespace ko
