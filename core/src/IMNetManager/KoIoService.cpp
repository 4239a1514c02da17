// The process-wide I/O service. It is allocated once and deliberately leaked:
// pending handlers hold shared references to link objects whose destructors
// log, and static destruction order at exit would run them after the logger.
#include "IMNetManager/KoIoService.h"

namespace kocore {

boost::asio::io_context& KoIoService::get() {
    static auto* const io = new boost::asio::io_context(1);
    return *io;
}

}  // namespace kocore
