// ko::IExecutionControl: what long-running work sees of the control it was
// handed: whether it was cancelled (and the event source that cancels it),
// progress publication with its event, portions for sub-work, and the object
// the work is done for. ExecutionControl is the one implementation; transfers
// and background tasks take the interface so tests can hand in fakes.
//
// Thread affinity: every member is safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>

namespace ko {

class EventPort;

class IExecutionControl {
public:
    virtual ~IExecutionControl() = default;

    // Cancellation.
    virtual bool isCancelled() const = 0;
    virtual std::shared_ptr<EventPort> onCancel() const = 0;

    // Progress: records `percent` (0-100) of the control's own share and fires
    // onProgressUpdate() with `data` (an object or null) plus "percentage".
    virtual void publishProgress(double percent, const nlohmann::ordered_json& data) = 0;
    virtual const std::shared_ptr<EventPort>& onProgressUpdate() const = 0;

    // A child control owning `portion` % of what this control has left.
    virtual std::shared_ptr<IExecutionControl> getSplitControl(double portion) = 0;
    // The object the work is done for (held weakly); null once it is gone.
    virtual std::shared_ptr<void> bindObject() const = 0;
};

}  // namespace ko
