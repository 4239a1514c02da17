// kotest::FakeNetworkServerManager: the server session manager as far as the
// network facts go (reachability, sleep, company network), each set by the
// test; everything else answers nothing. Safe from any thread.
#pragma once

#include "Biz/interfaces/IKoServerManager.h"

#include <atomic>

namespace kotest {

class FakeNetworkServerManager : public ko::IKoServerManager {
public:
    std::shared_ptr<ko::IKoBMUser> loginUser() const override { return nullptr; }
    std::shared_ptr<ko::KOIMServer> koIMSServer() const override { return nullptr; }
    std::shared_ptr<ko::IKoBMMessageService> messageService() const override { return nullptr; }
    std::shared_ptr<ko::KoBMContext> loginUserContext() const override { return nullptr; }
    std::shared_ptr<ko::IKoBMBaseCharacter> system() const override { return nullptr; }
    void cleanUpDb() override {}
    int getInnerNetworkStatus() const override { return innerNetworkStatus; }
    bool isNetworkAvailable() const override { return networkAvailable; }
    bool isInSleepMode() const override { return inSleepMode; }

    std::atomic<int> innerNetworkStatus{0};
    std::atomic<bool> networkAvailable{true};
    std::atomic<bool> inSleepMode{false};
};

}  // namespace kotest
