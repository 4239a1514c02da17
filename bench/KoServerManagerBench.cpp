// Routing one server event through the session manager's table to a handler
// that runs on the caller's thread (target: under 1 us an event), beside a
// bare baseline of the same run: one map look-up of the module word and one
// virtual call with the function word.
#include "Biz/Facade/BaseManager.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Session/KoServerManager.h"
#include "Biz/interfaces/IKoServerEventHandler.h"

#include <benchmark/benchmark.h>

#include <any>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// A conference manager with a word table of a realistic size.
class KoServerManagerBenchHandler final : public ko::BaseManager, public ko::IKoServerEventHandler {
public:
    explicit KoServerManagerBenchHandler(const std::shared_ptr<ko::BizFacadeImp>& imp)
        : BaseManager(imp, "SuperConfManager") {}
    bool handlesServerEvent(std::string_view function) const override { return m_words.count(function) > 0; }
    void handleServerEvent(std::string_view, const std::any&) override {
        m_calls.fetch_add(1, std::memory_order_relaxed);
    }

private:
    const std::set<std::string, std::less<>> m_words = {"conf_notify",   "conf_invite", "conf_end",
                                                        "member_notify", "conf_state",  "conf_record"};
    std::atomic<long> m_calls{0};
};

void BM_KoServerManagerRouteOneEvent(benchmark::State& state) {
    const auto imp = ko::BizFacadeImp::create(ko::ManagerClassTable());
    const auto handler = std::make_shared<KoServerManagerBenchHandler>(imp);
    imp->setManager("SuperConfManager", handler);
    const auto manager = ko::KoServerManager::create(imp);
    manager->registerKoIMObserver();
    const std::string module = "conference";
    const std::string function = "conf_notify";
    const std::any data = 42;
    for (auto _ : state) manager->routeServerEvent(module, function, data);
    state.SetItemsProcessed(state.iterations());
    manager->logout();
}
BENCHMARK(BM_KoServerManagerRouteOneEvent);

void BM_KoServerManagerRouteOneEventBaseline(benchmark::State& state) {
    const auto imp = ko::BizFacadeImp::create(ko::ManagerClassTable());
    const auto handler = std::make_shared<KoServerManagerBenchHandler>(imp);
    const std::map<std::string, std::weak_ptr<ko::IKoServerEventHandler>, std::less<>> table = {
        {"conference", handler}, {"contact", {}}, {"friend", {}}, {"msg", {}}, {"user", {}}};
    const std::string module = "conference";
    const std::string function = "conf_notify";
    const std::any data = 42;
    for (auto _ : state) {
        const auto target = table.find(module)->second.lock();
        if (target->handlesServerEvent(function)) target->handleServerEvent(function, data);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KoServerManagerRouteOneEventBaseline);

}  // namespace
