// kotest::RecordingIMSObserver: an IM client observer for end-to-end tests
// that keeps every server event and lets the test thread wait for one.
//
// Thread affinity: events arrive on the client's "dataQueue"; waitFor is for
// the test thread.
#pragma once

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/interfaces/KOIMSObserver.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class RecordingIMSObserver final : public ko::KOIMSObserver {
public:
    void onServerEvent(const std::shared_ptr<ko::KOIMSEventImpl>& event) override {
        std::lock_guard lock(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // The latest event of that method; null when none came within 30 seconds.
    std::shared_ptr<ko::KOIMSEventImpl> waitFor(const std::string& function) {
        std::unique_lock lock(m_lock);
        std::shared_ptr<ko::KOIMSEventImpl> found;
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const auto& event : m_events)
                if (event->function() == function) found = event;
            return found != nullptr;
        });
        return found;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<ko::KOIMSEventImpl>> m_events;
};

}  // namespace kotest
