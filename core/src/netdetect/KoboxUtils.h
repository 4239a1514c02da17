// KoboxUtils: the pre-login exchange. One blocking request and answer with a
// server outside the IM link, on a TCP connection of its own: one encrypted
// IMV1 frame (type 20) out, one encrypted answer frame (type 21) back.
//
// Thread affinity: the thread that calls preKoBoxLogin, which runs the
// exchange's own io_context; several exchanges may run at once on different
// threads.
#pragma once

#include "transport/IConnectionCallback.h"
#include "util/CPYString.h"
#include "wire/IMRSA.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kocore {
class KoConnection;
}

namespace kocore::kobox {

// The first field of every request.
extern const char* const prelogin_version;  // "1.0.0.0"

// Results of the exchange other than the server's own (an answer's result).
enum PreLoginResult : int {
    kPreLoginNoAnswer = 0,         // ended without an answer or error (or an answer under 4 bytes)
    kPreLoginSendFailed = -1,      // the connection failed, or the request could not be made or sent
    kPreLoginLinkError = -2,       // write or read time-out or failure, peer closed, oversized
                                   // answer, or no answer within the overall deadline
    kPreLoginNoKey = -4,           // the answer decrypted to nothing
    kPreLoginBadArgument = -100,   // an argument missing or out of range, or the request too long
    kPreLoginAnswerTooLong = -101  // the answer text does not fit the caller's buffer
};

// The connection's listener during one exchange; runs on the exchange's
// thread (the one running its io_context).
class ConnectionListener final : public IConnectionCallback {
public:
    ConnectionListener(bool& done, std::unique_ptr<char[]> request, int requestLength, IMRSA& keys,
                       int& result);

    void socketConnect(IConnection* connection, int result, int order) override;
    void socketError(IConnection* connection, int code, int order,
                     const boost::system::error_code& error) override;
    void onServerData(IConnection* connection, char* data, int length, int order) override;

    const std::string& answer() const { return m_answer; }

private:
    void openAnswer(IConnection* connection, uint32_t payloadLength);

    bool& m_done;
    std::unique_ptr<char[]> m_request;  // handed to the connection when sent
    int m_requestLength;
    IMRSA& m_keys;
    int& m_result;
    std::string m_answer;
    CPYString m_received{2048};
    uint32_t m_receivedCount = 0;
    bool m_ignoring = false;  // a frame of another type came first: nothing after it counts
};

// Serves one exchange on the thread that calls preKoBoxLogin: its io_context
// is its own and only that thread runs it, so several exchanges may run at
// once on different threads.
class KoboxUtils {
public:
    static constexpr int kFrameBuffer = 8192;              // the request frame is built in this
    static constexpr std::size_t kMaxRequestBlock = 4096;  // request text after filling to blocks
    static constexpr uint32_t kMaxAnswer = 1000;           // decrypted answer bytes
    static constexpr int kConnectTimeoutSec = 4;
    static constexpr int kWriteTimeoutSec = 10;
    static constexpr int kReadTimeoutSec = 20;  // until the first answer bytes
    static constexpr int kDeadlineSec = 34;     // the whole exchange

    // Keys from the deployment settings.
    KoboxUtils();
    // Keys given by the caller.
    explicit KoboxUtils(const IMRSAKeys& keys);
    ~KoboxUtils();
    KoboxUtils(const KoboxUtils&) = delete;
    KoboxUtils& operator=(const KoboxUtils&) = delete;

    // Sends "1.0.0.0,<first>,<second>" to host:port (an address literal) and
    // waits for the answer; copies the answer text into `out` (zero-filled to
    // `capacity`, no terminating zero when the text fills it exactly). Returns
    // the server's result or a PreLoginResult.
    int preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out,
                      int capacity);
    // Writes the request frame into `buffer` and its length into `length`.
    // 0; kPreLoginBadArgument when the text is too long; kPreLoginSendFailed
    // when the key or the cipher fails or the frame does not fit.
    int getRequestString(const char* first, const char* second, std::span<char> buffer, int& length);

    // A fresh connection (de-initialising first).
    void init();
    // Drops the connection; nothing when already de-initialised.
    void deInit();

    // How long one second of the time-outs and the deadline lasts (tests).
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }

private:
    boost::asio::io_context m_io;
    bool m_done = false;
    int m_result = 0;
    std::shared_ptr<KoConnection> m_connection;
    bool m_deInit = true;
    std::unique_ptr<IMRSA> m_keys;
    std::chrono::milliseconds m_secondLength{1000};
};

// The exchange in one call: a KoboxUtils on the stack, one preKoBoxLogin.
// The core's flat function of the same name forwards here.
int preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out, int capacity);

}  // namespace kocore::kobox
