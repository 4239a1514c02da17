// An operation alert that records every alert it is asked to show, and the
// thread it was asked on, instead of showing it.
#pragma once

#include "Biz/interfaces/IOperationAlert.h"
#include "platform/MainQueue.h"

#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class FakeOperationAlert : public ko::IOperationAlert {
public:
    struct Alert {
        std::string messageText;
        std::string buttonTitle;
        std::string informativeText;
        bool onMainThread = false;
    };

    void runModalAlert(const std::string& messageText, const std::string& buttonTitle,
                       const std::string& informativeText) override {
        std::lock_guard lock(m_lock);
        m_alerts.push_back({messageText, buttonTitle, informativeText, ko::MainQueue::isMainThread()});
    }

    std::vector<Alert> alerts() const {
        std::lock_guard lock(m_lock);
        return m_alerts;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Alert> m_alerts;
};

}  // namespace kotest
