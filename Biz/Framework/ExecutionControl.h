// ko::ExecutionControl: the progress and cancellation control handed to
// long-running work (file transfers, background tasks).
//
// Cancellation: the control listens to the cancel event source given at
// creation; once it fires, isCancelled() answers true. The work polls it;
// nothing is interrupted.
//
// Progress: the control's progress is the sum of its progress map: one entry
// for its own work and one per child control. publishProgress(x) records x %
// of the share the control kept for itself (totalPortionLeft) and fires
// onProgressUpdate with the caller's data plus "percentage" = the sum.
// getSplitControl(p) hands a portion p of what is left to a child control;
// whenever the child publishes, the parent records the child's percentage x
// p / 100 and fires its own event with its own sum. Progress thus flows up a
// tree of controls.
//
//     parent (100) -- getSplitControl(30) --> child A: 30 % of the parent
//                  -- getSplitControl(50) --> child B: 50 % of the parent
//                  (own work keeps the remaining 20)
//
// Thread affinity: every member is safe from any thread; the progress map and
// portion are guarded by one lock, events are fired outside it, on the thread
// that publishes (a child's publication fires the parent's event on the same
// thread).
#pragma once

#include "Biz/Framework/ArrayMap.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/IExecutionControl.h"
#include "Biz/Framework/ResourceHost.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ko {

class ExecutionControl : public ResourceHost,
                         public IExecutionControl,
                         public std::enable_shared_from_this<ExecutionControl> {
    struct PassKey {};

public:
    using ProgressMap = ArrayMap<std::int64_t, double>;

    static constexpr const char* kPercentageKey = "percentage";

    // A control listening to `onCancel` (none: it is only cancelled by hand or
    // by its parent at a split), working for `bindObject` (held weakly).
    static std::shared_ptr<ExecutionControl> create(const std::shared_ptr<EventPort>& onCancel,
                                                    std::weak_ptr<void> bindObject = {});

    ExecutionControl(PassKey, std::weak_ptr<EventPort> onCancel, std::weak_ptr<void> bindObject);
    ~ExecutionControl() override;

    bool isCancelled() const override { return m_isCancelled.load(); }
    void setIsCanceled(bool isCancelled) { m_isCancelled.store(isCancelled); }

    // Fired with the control as sender and an ordered_json object holding "percentage".
    const std::shared_ptr<EventPort>& onProgressUpdate() const override { return m_onProgressUpdate; }
    std::shared_ptr<EventPort> onCancel() const override { return m_onCancel.lock(); }
    std::shared_ptr<void> bindObject() const override;
    void setBindObject(std::weak_ptr<void> bindObject);

    // The share (percent of this control) not yet given to children; starts at 100.
    double totalPortionLeft() const;
    void setTotalPortionLeft(double totalPortionLeft);
    // A copy of the progress map: key = a control's id, value = its share in percent of this control.
    ProgressMap progressMap() const;
    void setProgressMap(ProgressMap progressMap);
    // This control's key in progress maps (its own and its parent's); unique for the process.
    std::int64_t controlId() const { return m_controlId; }

    // Records `percent` % of this control's own work and publishes. `data` is a
    // JSON object or null (none); anything else is logged and taken as none.
    void publishProgress(double percent, const nlohmann::ordered_json& data) override;
    // Sums the progress map and fires onProgressUpdate with data + "percentage".
    void doPublishProgress(const nlohmann::ordered_json& data);

    // A child control owning `portion` % of this control (at most what is
    // left; a negative or NaN portion counts as 0). It shares the cancel
    // source and bound object and starts with this control's cancel flag.
    std::shared_ptr<IExecutionControl> getSplitControl(double portion) override;
    // The same child as its concrete type.
    std::shared_ptr<ExecutionControl> getSplitExecutionControl(double portion);

private:
    void listenForCancel();
    void listenToChild(const std::shared_ptr<ExecutionControl>& child, double portion);

    const std::int64_t m_controlId;
    std::atomic<bool> m_isCancelled{false};
    const std::shared_ptr<EventPort> m_onProgressUpdate;
    const std::weak_ptr<EventPort> m_onCancel;

    mutable std::mutex m_lock;  // guards everything below
    std::weak_ptr<void> m_bindObject;
    double m_totalPortionLeft = 100.0;
    ProgressMap m_progressMap;
};

}  // namespace ko
