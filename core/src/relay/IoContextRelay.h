// IoContextRelay: the relay as work posted to an asio I/O context.
//
// Thread affinity: any thread; work and timers run on the thread that runs the
// I/O context.
#pragma once

#include "relay/IRelay.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace kocore {

// Posts to an I/O context that one thread runs (the dispatcher's relay
// thread); timers run on the given clock, the system clock by default. The
// context and the clock must outlive every automaton that uses this relay.
// Safe from any thread.
class IoContextRelay final : public IRelay {
public:
    explicit IoContextRelay(boost::asio::io_context& io,
                            std::shared_ptr<ko::Clock> clock = ko::Clock::system());

    void post(std::function<void()> work) override;
    ko::Clock& clock() override { return *m_clock; }
    // True inside work the context runs (on the thread running it).
    bool isCurrent() const override;
    boost::asio::io_context& io() { return m_io; }

private:
    boost::asio::io_context& m_io;
    std::shared_ptr<ko::Clock> m_clock;
};

}  // namespace kocore
