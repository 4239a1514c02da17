// What the coordinator does once the user has signed in, and the restart when
// the login tokens have expired.
//
//   login event (any thread)
//     ├─ preferences reloaded
//     ├─ task A  main thread, coordinator held weakly:
//     │          "show_main_view" stage; first login only: the main window
//     │          loads its chats and is shown; then the update check
//     ├─ task B  first login only: hot keys, signed-in menu items, then
//     │          task D in the background: delayed statistics sent and
//     │          deleted, the last quit's duration reported once
//     └─ task C  kLoginReportDelay later, in the background: machine facts,
//                memory report, last data migration's result
//
// The data-migration controller lives in a coordinator slot, which belongs to
// the main thread, so task C hands that last step to the main thread.
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"
#include "UI/logic/UserSystemInfo.h"
#include "UI/ports/UiPorts.h"
#include "platform/UserDefaults.h"

#include <atomic>

namespace ko {
namespace {

constexpr const char* kLastExitCostTime = "LastExitCostTime";
constexpr const char* kShowMainViewStage = "show_main_view";

std::atomic<bool> mainWindowShownOnce{false};
std::atomic<bool> loginSetupDoneOnce{false};

// The default-priority background queue of the login tasks.
const std::shared_ptr<SerialQueue>& loginTaskQueue() {
    static const auto queue = SerialQueue::create("com.zanto.ko.loginTasks");
    return queue;
}

Clock& loginClock() {
    const auto& clock = uiPorts().clock;
    return clock ? *clock : *Clock::system();
}

std::string loginTaskText(const char* key) {
    const auto& strings = uiPorts().strings;
    return strings ? strings->localizedString(key) : std::string(key);
}

bool nonEmptyText(const nlohmann::ordered_json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() && !it->get<std::string>().empty();
}

}  // namespace

void UIManager::resetLoginOnceFlagsForTesting() {
    mainWindowShownOnce = false;
    loginSetupDoneOnce = false;
}

void UIManager::waitForLoginTasksForTesting() {
    loginTaskQueue()->sync([] {});
    UserSystemInfo::waitForPrintingForTesting();
}

void UIManager::onLoginEventHandler(const void*, const std::any&) {
    KO_LOG(LogHelper::kInfo, "show main window is called");
    guarded(Facade::sharedInstance().preferenceManager(), &IPreferenceManagerForUI::loadPreferenceInfo);
    onMain([](UIManager& self) { self.runLoginTaskA(); });
    if (!loginSetupDoneOnce.exchange(true)) runLoginTaskB();
    loginClock().scheduleAfter(kLoginReportDelay, [self = shared_from_this()] {
        loginTaskQueue()->async([self]() mutable {
            printUserSystemInfo();
            const auto statistics = Facade::sharedInstance().statisticManager();
            if (statistics) {
                statistics->sendCommonEventLog("memory_trace",
                                               {{"run_time", statistics->getAppRunTime()},
                                                {"memory", Environment::getAppCurrentMemory()}});
            }
            // The coordinator is let go of on the main thread, never here.
            mainThread().invoke([self = std::move(self)] { self->sendStatisticForDataMigration(); });
        });
    });
}

void UIManager::runLoginTaskA() {
    const auto statistics = Facade::sharedInstance().statisticManager();
    guarded(statistics, &IStatisticManagerForUI::recordLoginStage, kShowMainViewStage, true, nullptr);
    if (!mainWindowShownOnce.exchange(true)) {
        KO_LOG(LogHelper::kInfo, "show main window is called： 1");
        if (m_chatWindowController) {
            m_chatWindowController->loginDidSuccess();
            m_chatWindowController->showWindow();
        }
        KO_LOG(LogHelper::kInfo, "show main window is called： 2");
    }
    KO_LOG(LogHelper::kInfo, "show main window is called $$$$$$$$$$$$$$$");
    checkUpdate();
    guarded(statistics, &IStatisticManagerForUI::recordLoginStage, kShowMainViewStage, false, nullptr);
}

void UIManager::runLoginTaskB() {
    mainThread().invoke([] {
        if (const auto& shortcuts = uiPorts().shortcuts) shortcuts->registerShortcut();
    });
    changeMenuitemStatus(kStatusOnline);
    loginTaskQueue()->async(&UIManager::runLoginTaskD);
}

void UIManager::runLoginTaskD() {
    const auto statistics = Facade::sharedInstance().statisticManager();
    if (const auto& delayed = uiPorts().delayStatistics) {
        const auto records = delayed->getDelayStatisticLogs();
        if (records.is_array() && !records.empty()) {
            for (const auto& record : records) {
                if (!record.is_object() || !nonEmptyText(record, "op") || !nonEmptyText(record, "detail"))
                    continue;
                guarded(statistics, &IStatisticManagerForUI::sendStatisticData,
                        record["op"].get<std::string>(), record["detail"].get<std::string>());
            }
            delayed->removeDelayStatisticLogs();
        }
    }
    auto& defaults = UserDefaults::standard();
    const long long cost = defaults.integer(kLastExitCostTime);
    if (cost > 0) {
        defaults.setObject(kLastExitCostTime, 0);
        guarded(statistics, &IStatisticManagerForUI::sendCommonEventLog, "ko_exit",
                nlohmann::ordered_json{{"cost", cost}});
    }
}

void UIManager::onKotokenOrZtussTimeout(const void*, const std::any&) {
    restartSelf(loginTaskText("loginWindowController_ztuss_kotoken_timeout"));
}

void UIManager::printUserSystemInfo() {
    UserSystemInfo::printUserSystemInfo();
}

void UIManager::sendStatisticForDataMigration() {
    guarded(dataMigrationWindowController(), &IDataMigrationWindowController::sendStatisticForDataMigration);
}

}  // namespace ko
