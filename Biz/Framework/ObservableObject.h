// ko::ObservableObject: an observable object that keeps its block inspectors and ends them when it goes away.
//
// The base of models whose observers must not outlive them (the conference
// model). The inspector list is guarded; every call is safe from any thread.
// Destruction runs removeAllInspectors().
#pragma once

#include "Biz/Framework/BlockKVOInspector.h"
#include "Biz/Framework/IObservableObject.h"
#include "platform/KvoSubject.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ko {

class ObservableObject : public KvoSubject, public IObservableObject {
public:
    ObservableObject() = default;
    ~ObservableObject() override;

    void addBlockKVOInspector(std::shared_ptr<BlockKVOInspector> inspector) override;
    // Drops the inspector from the list and ends its observation of this object.
    void removeBlockKVOInspector(const std::shared_ptr<BlockKVOInspector>& inspector) override;
    // Ends the observation of every inspector of the list and empties it.
    void removeAllInspectors() override;
    std::vector<std::shared_ptr<BlockKVOInspector>> kvoInspectors() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<BlockKVOInspector>> m_inspectors;
};

}  // namespace ko
