// ko-imserver-load: the client side of the loopback server's load check
// (tools/imserver/load/imserver-load.sh runs it beside ko-imserver).
//
//   ko-imserver-load --port P idle N [--s1]
//       opens N connections and holds them (with --s1 each first sends S1 and
//       reads the S2 answer); prints "holding N" once all are open, and closes
//       them when standard input ends.
//   ko-imserver-load --port P cycles N
//       N times in a row: connect, send S1, read the S2 answer, close; prints
//       "cycles N" when done.
//
// Exit status: 0 when every step went through, 1 when one failed (the
// reason on standard error), 2 on wrong usage.
#include "IMNetManager/LinkHandshake.h"
#include "wire/IMV1Frame.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using boost::asio::ip::tcp;

// S1, then the whole S2 frame; false when the server closed or sent something short.
bool handshakeStart(tcp::socket& socket, int port) {
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(s1.bytes().data(), s1.size), error);
    std::vector<uint8_t> frame(kocore::IMV1Header::kSize);
    if (!error) boost::asio::read(socket, boost::asio::buffer(frame), error);
    if (error) return false;
    const auto header = kocore::IMV1Header::read(frame.data());
    if (header.conFlag() != kocore::IMV1Header::kStageS2) return false;
    frame.resize(header.frameSize());
    boost::asio::read(socket,
                      boost::asio::buffer(frame.data() + kocore::IMV1Header::kSize,
                                          frame.size() - kocore::IMV1Header::kSize),
                      error);
    return !error;
}

int usage() {
    std::fputs("usage: ko-imserver-load --port P (idle N [--s1] | cycles N)\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 4 || args[0] != "--port") return usage();
    const int port = std::atoi(args[1].c_str());
    const long count = std::atol(args[3].c_str());
    const bool s1 = args.size() == 5 && args[4] == "--s1";
    if (port <= 0 || port > 65535 || count <= 0 || (args.size() == 5 && !s1) || args.size() > 5)
        return usage();
    const tcp::endpoint server(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    boost::asio::io_context io;

    if (args[2] == "idle") {
        std::vector<tcp::socket> held;
        held.reserve(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i) {
            held.emplace_back(io);
            boost::system::error_code error;
            held.back().connect(server, error);
            if (error || (s1 && !handshakeStart(held.back(), port))) {
                std::fprintf(stderr, "ko-imserver-load: connection %ld: %s\n", i + 1,
                             error ? error.message().c_str() : "no S2");
                return 1;
            }
        }
        std::cout << "holding " << count << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    if (args[2] == "cycles" && !s1) {
        for (long i = 0; i < count; ++i) {
            tcp::socket socket(io);
            boost::system::error_code error;
            socket.connect(server, error);
            if (error || !handshakeStart(socket, port)) {
                std::fprintf(stderr, "ko-imserver-load: cycle %ld: %s\n", i + 1,
                             error ? error.message().c_str() : "no S2");
                return 1;
            }
        }
        std::cout << "cycles " << count << std::endl;
        return 0;
    }
    return usage();
}
