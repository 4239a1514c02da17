// ko::AnimationAdapter: a frame-driven animation of a duration and a timing
// curve (0 ease in and out, 1 ease in, 2 ease out, 3 linear) whose should-
// start, stop, end, value and progress-mark notifications go to callbacks.
// Progress marks are fractions of the run (0 to 1); each one reached is
// reported once per run.
//
// Thread affinity: GUI thread only; callbacks run there.
#pragma once

#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <vector>

namespace ko {

class AnimationAdapter {
public:
    using ShouldStartBlock = std::function<bool()>;
    using Block = std::function<void()>;
    using ValueForProgressBlock = std::function<float(float progress)>;
    using ProgressMarkBlock = std::function<void(float mark)>;

    AnimationAdapter(double durationSeconds, int animationCurve);
    ~AnimationAdapter();
    AnimationAdapter(const AnimationAdapter&) = delete;
    AnimationAdapter& operator=(const AnimationAdapter&) = delete;

    QVariantAnimation* animation() const { return m_animation; }
    void setProgressMarks(std::vector<float> marks);

    void setAnimationShouldStartBlock(ShouldStartBlock block) { m_shouldStart = std::move(block); }
    void setAnimationDidStopBlock(Block block) { m_didStop = std::move(block); }
    void setAnimationDidEndBlock(Block block) { m_didEnd = std::move(block); }
    void setValueForProgressBlock(ValueForProgressBlock block) { m_valueForProgress = std::move(block); }
    void setDidReachProgressMarkBlock(ProgressMarkBlock block) { m_didReachMark = std::move(block); }

    // False when the should-start callback refused.
    bool startAnimation();
    void stopAnimation();
    bool isAnimating() const;

    float currentProgress() const;
    // The value for the current progress: the value callback's answer, 0 without one.
    float currentValue() const;

    // Moves the run to a progress (what each frame does), reporting marks passed.
    void advanceToProgress(float progress);

private:
    QPointer<QVariantAnimation> m_animation;
    std::vector<float> m_marks;
    std::size_t m_nextMark = 0;
    float m_progress = 0;
    bool m_stopping = false;
    ShouldStartBlock m_shouldStart;
    Block m_didStop;
    Block m_didEnd;
    ValueForProgressBlock m_valueForProgress;
    ProgressMarkBlock m_didReachMark;
};

}  // namespace ko
