// A plain blocking socket to the loopback server, for tests that play the
// client's side of the link by hand.
#pragma once

#include "wire/IMV1Frame.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>

#include <cstdint>
#include <vector>

#include <sys/socket.h>

namespace kotest {

// Connects at once, with a generous receive time-out so a test that fails
// does not hang.
struct RawClient {
    RawClient(boost::asio::io_context& io, int port) : socket(io) {
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        const timeval limit{30, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // Whether the server closed the connection (a read meets its end).
    bool closedByServer() {
        char byte = 0;
        boost::system::error_code error;
        socket.read_some(boost::asio::buffer(&byte, 1), error);
        return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
    }
    // The next frame the server sends, header and payload.
    std::vector<uint8_t> readFrame() {
        std::vector<uint8_t> frame(kocore::IMV1Header::kSize);
        boost::asio::read(socket, boost::asio::buffer(frame));
        const auto header = kocore::IMV1Header::read(frame.data());
        frame.resize(header.frameSize());
        boost::asio::read(socket, boost::asio::buffer(frame.data() + kocore::IMV1Header::kSize,
                                                      frame.size() - kocore::IMV1Header::kSize));
        return frame;
    }
    boost::asio::ip::tcp::socket socket;
};

}  // namespace kotest
