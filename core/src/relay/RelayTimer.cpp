// A deadline of the relay thread on top of a ko::Clock. The clock's callback
// runs on the clock's thread and only posts; the generation, read on the
// relay, decides whether the handler still counts, so a cancel that races
// the clock's firing always wins.
#include "relay/RelayTimer.h"

namespace kocore {

struct RelayTimer::Shared {
    uint64_t generation = 0;  // relay thread only
    ko::Clock::TimerId clockId = 0;
    std::function<void()> handler;
};

RelayTimer::RelayTimer(IRelay& relay) : m_relay(relay), m_shared(std::make_shared<Shared>()) {}

RelayTimer::~RelayTimer() {
    cancel();
}

void RelayTimer::arm(std::chrono::milliseconds delay, std::function<void()> handler) {
    cancel();
    const uint64_t generation = ++m_shared->generation;
    m_shared->handler = std::move(handler);
    std::weak_ptr<Shared> weak = m_shared;
    IRelay* relay = &m_relay;
    m_shared->clockId = m_relay.clock().scheduleAfter(delay, [weak, relay, generation] {
        relay->post([weak, generation] {
            auto shared = weak.lock();
            if (!shared || shared->generation != generation || !shared->handler) return;
            shared->clockId = 0;
            auto handler = std::move(shared->handler);
            shared->handler = nullptr;
            handler();
        });
    });
}

bool RelayTimer::cancel() {
    const bool pending = static_cast<bool>(m_shared->handler);
    ++m_shared->generation;
    m_shared->handler = nullptr;
    if (m_shared->clockId != 0) m_relay.clock().cancel(m_shared->clockId);
    m_shared->clockId = 0;
    return pending;
}

bool RelayTimer::isArmed() const {
    return static_cast<bool>(m_shared->handler);
}

}  // namespace kocore
