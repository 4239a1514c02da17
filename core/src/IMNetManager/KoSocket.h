// KoSocket: the one link of the signed-in user to the IM server. It races
// connections through KoSession, runs the handshake on the winner, frames
// packets both ways, keeps the link alive with heartbeats, logs in to the
// public-account platform and reports every change to its delegate.
//
//   disconnected(0) ──connect──> connecting(2) ──S1 built──> S1 sent(3)
//        ^                                                     │ S2 │ fast S2
//        │                                           S3 sent(5)<───┘ │
//        │ close / disconnect / deinit                   │ S4        v
//        └──────────────────────────────────── connected(7) <────────┘
//
// | transition     | performed by                                        |
// |----------------|-----------------------------------------------------|
// | connecting     | connectToHost (posted by connect / startLogin2X)    |
// | S1 sent        | onS1Data (under the state lock)                     |
// | S3 sent        | handshakeStep, S2 answered with S3                  |
// | connected      | handshakeStep, S4 accepted or fast login            |
// | disconnected   | disconnectFromHost (under the state lock)           |
//
// The link never reconnects by itself: after a close it waits for connect().
//
// Locks. Four, because their holders differ in who takes them and for how
// long; one lock for all would either hold senders up behind delegate calls or
// call the delegate under the lock a re-entrant send needs.
//
// | lock            | guards                                                   | held while             |
// |-----------------|----------------------------------------------------------|------------------------|
// | m_delegateLock  | m_delegate                                               | a whole delegate call  |
// | m_stateLock     | m_session, the send half of m_codec, m_host / m_port and | a send's framing, a    |
// |                 | (de)initialisation's swap of key holder, cipher, codec   | (de)initialisation     |
// | m_paLock        | m_paState, m_isLogin2X                                   | a read or a store      |
// | m_cipherLock    | m_rsa, m_handshake and every AES use through m_cipher    | one key operation      |
//
// Nesting order, outermost first: delegate, state, public account, cipher. A
// lock may be taken while holding only locks to its left:
// - the delegate lock is recursive and outermost: a delegate may call back
//   into the link from inside a report (send, disconnect, addDelegate), which
//   takes the state lock, so the link never calls the delegate while it holds
//   the state, public-account or cipher lock;
// - the state lock takes the public-account lock (a send to the platform, the
//   (de)initialisation) and, through LockedCipher, the cipher lock (framing);
// - the cipher lock is innermost and alone on the I/O thread's reads and
//   handshake steps, which never hold the state lock.
// No racer (KoSession) call is made under the state lock: the racer calls back
// into the link under its own mutex. m_state, m_deinited and m_epoch are
// atomics and need no lock.
//
// Thread affinity: the I/O thread that runs KoIoService (handshake, reads,
// heartbeat timers); every other public member is safe from any thread.
#pragma once

#include "IMNetManager/ConnectionRecords.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "IMNetManager/LinkHandshake.h"
#include "KoCoreTypes.h"
#include "transport/IKoSessionCallback.h"
#include "wire/ClientKeyMaker.h"
#include "wire/IFrameCipher.h"
#include "wire/IMRSA.h"
#include "wire/IMV1Frame.h"
#include "wire/IMV1FrameCutter.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kocore {

class KoSession;

// Owned by a shared_ptr (every posted operation and racer report holds one).
// The racer callbacks, the read handler, the handshake, the frame reader and
// the heartbeat timers run on the I/O thread that runs KoIoService; every
// other public member is safe from any thread. The delegate is called under
// the delegate lock, never while the state lock is held.
class KoSocket final : public IKoSessionCallback, public std::enable_shared_from_this<KoSocket> {
public:
    enum State : int32_t { kDisconnected = 0, kConnecting = 2, kS1Sent = 3, kS3Sent = 5, kConnected = 7 };
    enum PublicAccountState : int32_t { kPublicAccountNone = 0, kPublicAccountLoggedIn = 2 };

    static constexpr int kDefaultPort = 1863;
    static constexpr int kMaxPortsPerAddress = 5;
    static constexpr int kHandshakeWriteTimeoutSec = 10;
    // How long the link waits for each handshake answer (S2, then S4) before
    // it gives up with KOCORE_LOGIN_CONNECTION_FAILED. Without it a server that accepts, and then
    // sends less than a frame or nothing at all, holds the link in "S1 sent"
    // for good: the racer's limits end when it picks the port, and reads have
    // no time limit after that.
    static constexpr int kHandshakeAnswerTimeoutSec = 10;
    static constexpr int kMaxQuickTestSec = 15;
    // Used when neither the handshake nor the configuration gave a positive
    // value: a heartbeat of 0 s would never notice a dead link.
    static constexpr int kFallbackKeepAliveSec = LinkHandshake::kMaxKeepAlive;
    static constexpr int kFallbackEchoTimeoutSec = LinkHandshake::kEchoAfterS4;
    static constexpr std::chrono::seconds kJoinTimeout{5};
    // Capacity the decrypt service decompresses into.
    static constexpr std::size_t kServiceBufferSize = 0x20000;

    KoSocket();
    ~KoSocket() override;
    KoSocket(const KoSocket&) = delete;
    KoSocket& operator=(const KoSocket&) = delete;

    // How long one second of the heartbeat's intervals and time-outs lasts;
    // 1 s unless a test shortens them.
    void setSecondLength(std::chrono::milliseconds length);
    // The same for the connect race's time limits (handed to every racer).
    void setRaceSecondLength(std::chrono::milliseconds length);

    // Creates the key holder, buffers and timers and starts the I/O thread;
    // an initialised link is deinitialised first.
    void commonInit();
    // Stops the I/O thread (waiting up to 5 s) and releases what commonInit
    // made. Nothing when deinitialised.
    void commonDeinit();

    // A null delegate is ignored; otherwise it replaces the current one.
    void addDelegate(KoSocketDelegate* delegate);

    // Posts a disconnect and then a connect; false when deinitialised.
    bool connect();
    void disconnect();
    // Posts a close with KOCORE_LOGIN_CONNECTION_FAILED.
    bool notifiedDisconnect();
    bool notifiedConnect() { return true; }

    bool isConnected() const { return m_state.load() == kConnected; }
    bool isDisconnected() const { return m_state.load() == kDisconnected; }
    int state() const { return m_state.load(); }
    int publicAccountState() const;
    bool isDeinited() const { return m_deinited.load(); }

    // Frames and sends one data packet. Returns non-zero when the frame was
    // queued, 0 when it was dropped (not connected: reported as KOCORE_EVT_SEND_FAILED).
    int writeCompressionData(std::span<const uint8_t> packet, uint32_t messageType,
                             unsigned long writeTimeoutSec, long unused, _MessageDestinationType destination,
                             int isPb, long long logId);
    int writeCompressionData(std::span<const uint8_t> packet, uint32_t messageType,
                             unsigned long writeTimeoutSec, long unused, _MessageDestinationType destination,
                             int isPb);

    // Posts one heartbeat: 0 waits the default echo time-out, 1-15 that many
    // seconds, anything else waits for no answer.
    void notifiedSendKeepAlive(int seconds);

    // Starts the public-account login with `token` (copied; never logged);
    // logId 0 draws a new one. The result arrives as
    // KOCORE_EVT_PUBLIC_LOGIN_OK / KOCORE_EVT_PUBLIC_LOGIN_FAILED.
    void login_to_public_account(const char* token, std::size_t length, long long logId);
    // Keeps the token and reconnects, as connect() does.
    void startLogin2X(const char* token, std::size_t length);

    int clearIpCache();
    // Stores the relocation entries; 1 when the current host must move.
    int relocate_ip(const char* config);
    bool need_relocate_ip();

    // The 16-byte key seed of the last S4 (zero after a disconnect).
    void getKeySeed(uint8_t* out);

    // Application data with the public-account keys. Encrypt: `out` must hold
    // the (compressed) input rounded up to 16 bytes. Decrypt with decompress
    // needs `out` of kServiceBufferSize bytes. 0 on success, -2 before a
    // public-account login, -1 for a buffer too small, else the zlib error.
    int aesEncrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength,
                              int keyType, bool compress);
    int aesDecrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength,
                              int keyType, bool decompress);

    const char* get_connection_stat_info() { return m_records.get_connection_stat_info(); }
    const char* get_LastSuccessConnectInfo() { return m_records.get_LastSuccessConnectInfo(); }
    const char* get_ips_stat_info() const { return m_records.get_ips_stat_info(); }
    ConnectionRecords& records() { return m_records; }

    void dumpSelf();

    // Observers for the owner's diagnostics and tests; taken on the I/O thread.
    struct Snapshot {
        int state = 0;
        std::string host;
        int port = 0;
        LinkHandshake::Intervals intervals;
        uint32_t bufferedLength = 0;
        uint32_t bufferCapacity = 0;
        int64_t lastSendSec = 0;  // monotonic seconds of the heartbeat stamps
        int64_t lastRecvSec = 0;
    };
    Snapshot snapshot();

    // ---- IKoSessionCallback, on the I/O thread ----
    void onConnect(std::string ip, int port, int result) override;
    void onServerData(char* data, int size) override;
    void onIPFailed(std::string ip) override;
    S1Data onS1Data(std::string ip, int port) override;
    void onSocketClosed(int code, const boost::system::error_code& error) override;

private:
    class FrameSink;
    class LockedCipher;
    // A one-shot timer whose expiry counts only for the arming it belongs to.
    struct Deadline {
        explicit Deadline(boost::asio::io_context& io) : timer(io) {}
        boost::asio::steady_timer timer;
        uint64_t generation = 0;
    };
    using Clock = std::chrono::steady_clock;

    // Runs `step` on the I/O thread with a shared reference, unless the link
    // was deinitialised (or re-initialised) meanwhile.
    void post(std::function<void(KoSocket&)> step);
    // Calls the delegate, if one is set, under the delegate lock.
    template <class F>
    void toDelegate(F&& call) {
        std::lock_guard lock(m_delegateLock);
        if (m_delegate) call(*m_delegate);
    }
    // The frame reader goes on while the link is up.
    bool stillReading() const { return !m_deinited.load() && m_state.load() == kConnected; }
    int effectiveKeepAlive() const;
    int effectiveEchoTimeout() const;
    Snapshot takeSnapshot();

    // I/O thread.
    void connectToHost();
    void disconnectFromHost();
    void closeWithError(int code);
    void handleReadDone(const char* data, int size);
    bool handshakeStep(std::span<const uint8_t> frame);
    void releaseSession();
    void sendPublicAccountLogin(std::string token, long long logId);
    void publicAccountLoginResponse(std::span<const uint8_t> frame, long long logId);
    void reloadIntervals();

    // Heartbeat (KoSocketHeartbeat.cpp), I/O thread.
    void setupKeepAliveTimer(int seconds);
    void setupKeepAliveResponseTimer(int seconds);
    void keepAliveTimerHandler(uint64_t generation, const boost::system::error_code& error);
    void keepAliveEchoTimerHandler(uint64_t generation, const boost::system::error_code& error);
    void handshakeTimerHandler(uint64_t generation, const boost::system::error_code& error);
    void armHandshakeTimer();
    void disarmHandshakeTimer();
    void sendKeepAliveAndWaitResponse(int seconds);
    void DoSendKeepAlive();
    void receiveKeepAliveEcho(long long logId);
    void startKeepAliveCycle();
    void arm(Deadline& deadline, int seconds,
             void (KoSocket::*handler)(uint64_t, const boost::system::error_code&));
    static void disarm(Deadline& deadline);
    // Whole link-seconds since `stamp`.
    int64_t secondsSince(Clock::time_point stamp) const;

    boost::asio::io_context& m_io;
    std::chrono::milliseconds m_secondLength{1000};      // heartbeat
    std::chrono::milliseconds m_raceSecondLength{1000};  // connect race

    std::atomic<int32_t> m_state{kDisconnected};
    std::atomic<bool> m_deinited{true};
    std::atomic<uint64_t> m_epoch{0};  // bumped by commonInit/commonDeinit; posted steps check it

    // The locks and what each guards: the table in the file comment.
    mutable std::mutex m_stateLock;
    std::shared_ptr<KoSession> m_session;

    mutable std::mutex m_paLock;
    int32_t m_paState = kPublicAccountNone;
    int32_t m_isLogin2X = 0;  // the public-account key is usable

    std::recursive_mutex m_delegateLock;
    KoSocketDelegate* m_delegate = nullptr;

    // The key holder is touched from the I/O thread (handshake, receive) and
    // from senders; every use goes through m_cipherLock, the innermost lock.
    std::mutex m_cipherLock;
    std::unique_ptr<ClientKeyMaker> m_keyMaker;  // made and released with m_rsa, which draws from it
    std::unique_ptr<IMRSA> m_rsa;
    std::unique_ptr<LinkHandshake> m_handshake;
    std::unique_ptr<LockedCipher> m_cipher;
    std::unique_ptr<IMV1Frame> m_codec;  // send side under m_stateLock, receive side on the I/O thread
    LinkHandshake::Intervals m_configIntervals;  // before commonInit made the handshake

    // I/O thread only.
    std::string m_host;
    int m_port = 0;
    IMV1FrameCutter m_cutter;
    std::unique_ptr<Deadline> m_keepAliveTimer;
    std::unique_ptr<Deadline> m_echoTimer;
    std::unique_ptr<Deadline> m_handshakeTimer;
    Clock::time_point m_lastSend{};
    Clock::time_point m_lastRecv{};
    std::string m_login2XToken;  // kept by startLogin2X; read by nothing

    ConnectionRecords m_records;

    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_guard;
    std::thread m_thread;
    std::future<void> m_threadDone;
};

}  // namespace kocore
