// ImServerConnection: one client link of the loopback IM server, from S1 to
// the data stage.
//
//   waitS1 ──S1──> (S2 sent) waitS3 ──S3──> (S4 sent) ready
//      └──S1 with a known session──> (fast S2 sent) ready
#pragma once

#include "ImServerScript.h"
#include "RsaHandshakeServer.h"
#include "ServerFrameCipher.h"
#include "wire/IMV1FrameCutter.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ko::imserver {

class ImServer;

// Lives on its strand (executor()): every member runs there (responders call
// sendPacket and close from inside their call). Kept alive by its pending
// handlers; the server holds it weakly. Holds no frame buffer while idle: the
// frame codec and the read buffer belong to the I/O thread, and the cut
// buffer exists only while part of a frame is in.
class ImServerConnection : public std::enable_shared_from_this<ImServerConnection> {
public:
    enum class Stage { kWaitS1, kWaitS3, kReady, kClosed };

    ImServerConnection(ImServer& server, boost::asio::ip::tcp::socket socket, int id,
                       const ListenScript& listen = {});

    void start();
    // Sends one data frame with the link's keys; false before the handshake ended.
    bool sendPacket(const std::string& packet, const kocore::IMV1Frame::DataOptions& options = {});
    // Sends bytes as they are (within what the port's listen script lets out).
    void sendRaw(std::vector<uint8_t> bytes);
    void close();
    // The server's current handshake script.
    HandshakeScript script() const;

    boost::asio::any_io_executor executor() { return m_socket.get_executor(); }
    int id() const { return m_id; }
    ImServer& server() { return m_server; }
    Stage stage() const { return m_stage; }
    // The session id this link's S4 or fast login handed out; empty before.
    const std::string& sessionId() const { return m_sessionId; }

private:
    void read();
    void onReadable(const boost::system::error_code& error);
    void onBytes(const char* data, std::size_t size);
    void watchIdle();
    void handleFrame(std::span<const uint8_t> frame);
    void onS1(const ReceivedFrame& record);
    void onS3(const ReceivedFrame& record);
    void onDataStage(ReceivedFrame record, std::span<const uint8_t> frame);
    void onPublicAccountLogin(ReceivedFrame& record);
    std::vector<uint8_t> buildS2(const S2Script& script);
    std::vector<uint8_t> buildFastS2(const std::vector<uint8_t>& key, std::string* newId);
    std::vector<uint8_t> buildS4(const S4Script& script, std::span<const uint8_t> clientDer);
    // Sends `bytes` after `delay`, unless the step is scripted otherwise.
    void answer(StepAction action, std::chrono::milliseconds delay, std::vector<uint8_t> bytes, Stage next);
    void write();
    // Writes the next queued bytes; closes once the byte limit went out.
    void writeOrClose();

    ImServer& m_server;
    boost::asio::ip::tcp::socket m_socket;
    boost::asio::steady_timer m_delay;
    boost::asio::steady_timer m_firstReplyHold;  // the listen script's first-reply delay
    boost::asio::steady_timer m_idle;            // the idle time-out
    std::chrono::steady_clock::time_point m_lastHeard;
    ListenScript m_listen;
    bool m_repliedYet = false;
    bool m_holding = false;           // the first reply waits for its delay
    bool m_muted = false;             // a short first reply went out: nothing more does
    bool m_closeWhenWritten = false;  // the byte limit is reached once the queue drains
    std::size_t m_bytesQueued = 0;
    int m_id;
    Stage m_stage = Stage::kWaitS1;
    std::string m_sessionId;
    kotest::RsaHandshakeServer m_keys;           // the root and public-account keys
    kotest::RsaHandshakeServer::Pkey m_linkKey;  // this link's S2 key, its own
    ServerFrameCipher m_cipher;
    std::unique_ptr<kocore::IMV1FrameCutter> m_cutter;  // while part of a frame is in
    std::deque<std::vector<uint8_t>> m_writes;          // the front one is being written
};

}  // namespace ko::imserver
