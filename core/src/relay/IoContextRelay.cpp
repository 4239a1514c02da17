// The relay over an asio I/O context: asio runs posted handlers in order on
// the one thread that runs the context, which is the relay's whole contract.
#include "relay/IoContextRelay.h"

#include <boost/asio/post.hpp>

namespace kocore {

IoContextRelay::IoContextRelay(boost::asio::io_context& io, std::shared_ptr<ko::Clock> clock)
    : m_io(io), m_clock(clock ? std::move(clock) : ko::Clock::system()) {}

void IoContextRelay::post(std::function<void()> work) {
    boost::asio::post(m_io, std::move(work));
}

bool IoContextRelay::isCurrent() const {
    return m_io.get_executor().running_in_this_thread();
}

}  // namespace kocore
