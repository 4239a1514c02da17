// Cost of publishing one event: the owner fires a port through the static form
// with a json payload, and every listener runs once. The target is under 2 us
// of port overhead for ten listeners; the listeners here do almost nothing, so
// the time measured is the port's own.
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ResourceHost.h"
#include "Biz/Framework/Selector_IEventListener.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <any>
#include <atomic>
#include <memory>

namespace {

struct Owner {};

struct Target {
    std::atomic<long> calls{0};
    void onEvent(const void*, const std::any&) { calls.fetch_add(1, std::memory_order_relaxed); }
};

Owner g_owner;

// Ten block listeners bound to one host, fired with a dictionary payload.
void BM_FireTenBlockListeners(benchmark::State& state) {
    static auto port = ko::EventPort::create(&g_owner);
    static ko::ResourceHost host;
    static std::atomic<long> calls{0};
    if (state.thread_index() == 0 && port->listeners().empty()) {
        for (int i = 0; i < 10; ++i)
            port->bindEventListener(ko::Block_IEventListener::create([](const void*, const std::any&) {
                                        calls.fetch_add(1, std::memory_order_relaxed);
                                    }),
                                    &host);
    }
    const std::shared_ptr<ko::IEventDispatcher> dispatcher = port;
    const std::any data = nlohmann::ordered_json{{"userId", 42}};
    for (auto _ : state) ko::EventPort::fireEvent(dispatcher, &g_owner, data);
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_FireTenBlockListeners)->Threads(1)->Threads(4)->UseRealTime();

// Ten target-member listeners: each call locks its weak target.
void BM_FireTenSelectorListeners(benchmark::State& state) {
    auto port = ko::EventPort::create(&g_owner);
    auto target = std::make_shared<Target>();
    for (int i = 0; i < 10; ++i)
        port->addEventListener(ko::Selector_IEventListener::create(&Target::onEvent, target));
    const std::any data = nlohmann::ordered_json{{"userId", 42}};
    for (auto _ : state) port->fireEvent(&g_owner, data);
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_FireTenSelectorListeners);

// Binding a listener to a host and ending the binding again.
void BM_BindAndDispose(benchmark::State& state) {
    auto port = ko::EventPort::create(&g_owner);
    for (auto _ : state) {
        ko::ResourceHost host;
        port->bindEventListener(ko::Block_IEventListener::create([](const void*, const std::any&) {}), &host);
    }
}
BENCHMARK(BM_BindAndDispose);

}  // namespace
