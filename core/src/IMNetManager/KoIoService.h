// KoIoService: the process-wide I/O service of the IM core, on which the
// socket link, its connection racer, the TCP connections and their timers run.
//
// Thread affinity: any thread may reach the context; its handlers run on the
// socket link's I/O thread.
#pragma once

#include <boost/asio/io_context.hpp>

namespace kocore {

// A process-wide io_context that is never destroyed (handlers still queued at
// exit must not outlive the logger). The socket link runs it on its I/O thread
// while it is initialised; the server manager will own starting and stopping
// it once it exists. Safe from any thread.
class KoIoService {
public:
    static boost::asio::io_context& get();
};

}  // namespace kocore
