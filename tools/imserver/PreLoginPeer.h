// PreLoginPeer: the server's side of the pre-login exchange, for tests and the
// demo. It accepts TCP connections on 127.0.0.1, reads one request frame,
// opens its sealed key with the public-account private key, decrypts the
// request text and answers as the test's handler says: a proper answer
// (whole or in pieces), silence, a close, or any raw bytes.
#pragma once

#include "RecordLog.h"
#include "RsaHandshakeServer.h"
#include "wire/IMV1Frame.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ko::imserver {

// One request as it arrived and as it opened.
struct PreLoginRequest {
    kocore::IMV1Header header;
    std::vector<uint8_t> frame;  // header and payload as received
    bool opened = false;         // the sealed key opened to 16 bytes
    std::string text;            // the decrypted text without its zero fill
};

// What the peer does with one request.
struct PreLoginReply {
    enum Action {
        kAnswer,   // an answer frame: result, text, a zero byte, encrypted with the request's key
        kRaw,      // the bytes in `raw` as they stand
        kSilence,  // read on, never answer
        kClose,    // close at once
    } action = kAnswer;
    uint32_t result = 0;
    std::string text;
    uint32_t messageType = kocore::IMV1Header::kTypePreLoginAnswer;
    std::vector<uint8_t> raw;
    std::size_t pieceSize = 0;              // above 0: sent in pieces of this many bytes
    std::chrono::milliseconds pieceGap{0};  // between two pieces
    bool closeAfter = false;                // close once everything is sent
};

// Runs every connection on an I/O thread of its own; every public member is
// safe from any thread. The handler runs on that thread.
class PreLoginPeer {
public:
    using Handler = std::function<PreLoginReply(const PreLoginRequest&)>;

    explicit PreLoginPeer(kotest::RsaHandshakeServer keys);
    ~PreLoginPeer();
    PreLoginPeer(const PreLoginPeer&) = delete;
    PreLoginPeer& operator=(const PreLoginPeer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port); the port, or 0 when it
    // cannot be bound.
    int start(int port = 0);
    void stop();
    int port() const { return m_port; }

    // The handler for later requests; without one every request gets result 0.
    void setHandler(Handler handler);
    Handler handler() const;

    // The payload of an answer: the result big-endian, the text, a zero byte,
    // zero-filled to whole blocks and encrypted with `key`.
    static std::vector<uint8_t> sealAnswer(std::span<const uint8_t> key, uint32_t result,
                                           const std::string& text);
    // A whole frame: the pre-login header of `messageType` and the payload.
    static std::vector<uint8_t> frame(uint32_t messageType, std::span<const uint8_t> payload);

    // Opens a request frame (header included); fills `key` with the raw key.
    PreLoginRequest open(std::span<const uint8_t> frame, std::vector<uint8_t>* key) const;

    kotest::RecordLog<PreLoginRequest> requests;

private:
    class Session;
    void accept();

    kotest::RsaHandshakeServer m_keys;
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;  // guards the members below
    Handler m_handler;
    std::vector<std::weak_ptr<Session>> m_sessions;
};

}  // namespace ko::imserver
