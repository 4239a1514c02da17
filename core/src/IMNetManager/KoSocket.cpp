// The socket link: connect, handshake, framing, close and the public-account
// services. The heartbeat lives in KoSocketHeartbeat.cpp.
//
// Everything that touches the connection runs on the one I/O thread of
// KoIoService; callers on other threads only post. Locks, outermost first:
// the state lock (racer pointer, send side of the frame codec, host and
// port), the public-account lock, the cipher lock (every use of the key
// holder, whose AES contexts are shared by senders, the reader and the
// services). The delegate lock is never taken while the state lock is held,
// and no racer call is made under the state lock: the racer calls back into
// the link under its own mutex, so the two must never wait for each other.
// A send that finds the link down reports KOCORE_EVT_SEND_FAILED after releasing
// the lock.
//
// A data frame with a wrong tag, a stage other than data or a length over the
// limits is logged and skipped whole, and the link stays up. Only an
// nDestDataLen over the limit closes the link with
// KOCORE_LOGIN_CONNECTION_FAILED: the frame would have to be buffered to be skipped.
#include "IMNetManager/KoSocket.h"
#include "platform/CrashSignals.h"

#include "IMNetManager/KoIoService.h"
#include "LogId.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"
#include "transport/KoSession.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <zlib.h>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstring>

namespace kocore {

namespace {

std::atomic<uint64_t> g_total_read{0};  // feeds a debug line only

}  // namespace

// The reader's sink: hands data to the delegate, echoes to the heartbeat and
// public-account answers to their step.
class KoSocket::FrameSink final : public IMV1FrameSink {
public:
    explicit FrameSink(KoSocket& link) : m_link(link) {}
    bool onFrameData(std::span<const uint8_t> data, bool isPb, long long logId) override {
        PrintLogD("\nlogid <- %s", logid::to_string(logId).c_str());
        m_link.toDelegate([&](KoSocketDelegate& d) {
            d.socketStreamRecvData(reinterpret_cast<const char*>(data.data()), data.size(), isPb ? 1 : 0,
                                   logId);
        });
        return m_link.stillReading();
    }
    bool onKeepAliveEcho(long long logId) override {
        m_link.receiveKeepAliveEcho(logId);
        return m_link.stillReading();
    }
    bool onPublicAccountLoginResponse(std::span<const uint8_t> frame, long long logId) override {
        PrintLogI("\ngot public account login response!");
        m_link.publicAccountLoginResponse(frame, logId);
        return m_link.stillReading();
    }

private:
    KoSocket& m_link;
};

// The key holder's AES behind the cipher lock.
class KoSocket::LockedCipher final : public IFrameCipher {
public:
    LockedCipher(std::mutex& lock, IMRSA& rsa) : m_lock(lock), m_rsa(rsa) {}
    int encrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        std::lock_guard guard(m_lock);
        return m_rsa.aesEncrptDatawithType(in, out, outLength, keyType);
    }
    int decrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        std::lock_guard guard(m_lock);
        return m_rsa.aesDecrptDatawithType(in, out, outLength, keyType);
    }

private:
    std::mutex& m_lock;
    IMRSA& m_rsa;
};

KoSocket::KoSocket() : m_io(KoIoService::get()) {
    reloadIntervals();
}

KoSocket::~KoSocket() {
    PrintLogI("\nKoSocket::~KoSocket() Step1");
    if (!m_deinited.load()) {
        PrintLogI("\nKoSocket::~KoSocket() Step2");
        commonDeinit();
    }
    if (m_session) m_session->setCallback(nullptr);
}

void KoSocket::setSecondLength(std::chrono::milliseconds length) {
    if (length.count() > 0) m_secondLength = length;
}

void KoSocket::setRaceSecondLength(std::chrono::milliseconds length) {
    if (length.count() > 0) m_raceSecondLength = length;
}

// ---- lifecycle ----

void KoSocket::commonInit() {
    if (!m_deinited.load()) commonDeinit();
    {
        std::scoped_lock lock(m_stateLock, m_paLock);
        m_isLogin2X = 0;
        m_paState = kPublicAccountNone;
        m_port = 0;
        m_host.clear();
        m_state = kDisconnected;
        std::lock_guard cipherLock(m_cipherLock);
        // Every S3 carries a client key pair of its own, made ahead of need.
        m_keyMaker = std::make_unique<ClientKeyMaker>();
        m_rsa = std::make_unique<IMRSA>([maker = m_keyMaker.get()] { return maker->take(); });
        m_handshake = std::make_unique<LinkHandshake>(*m_rsa);
        m_cipher = std::make_unique<LockedCipher>(m_cipherLock, *m_rsa);
        m_codec = std::make_unique<IMV1Frame>();
    }
    {
        std::lock_guard lock(m_delegateLock);
        m_delegate = nullptr;
    }
    m_cutter.clear();
    m_guard = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        m_io.get_executor());
    m_keepAliveTimer = std::make_unique<Deadline>(m_io);
    m_echoTimer = std::make_unique<Deadline>(m_io);
    m_handshakeTimer = std::make_unique<Deadline>(m_io);
    reloadIntervals();
    if (m_io.stopped()) m_io.restart();
    std::promise<void> done;
    m_threadDone = done.get_future();
    m_thread = std::thread([io = &m_io, done = std::move(done)]() mutable {
        ko::CrashSignals::installAltStackForThisThread();
        io->run();
        done.set_value();
    });
    PrintLogI("\nKoSocket thread running\r\n");
    ++m_epoch;
    m_deinited = false;
}

void KoSocket::commonDeinit() {
    if (m_deinited.exchange(true)) return;
    ++m_epoch;
    PrintLogI("\nKoSocket commonDeinit()");
    std::shared_ptr<KoSession> session;
    {
        std::lock_guard lock(m_stateLock);
        session = m_session;
    }
    if (session) session->setCallback(nullptr);
    {
        std::lock_guard lock(m_delegateLock);
        m_delegate = nullptr;
    }
    m_io.stop();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            // Deinitialised from one of its own handlers: the thread ends
            // when that handler returns.
            m_thread.detach();
        } else if (m_threadDone.wait_for(kJoinTimeout) == std::future_status::ready) {
            m_thread.join();
        } else {
            PrintLogE("\nKoSocket thread join: timeout\r\n");
            m_thread.detach();
        }
    }
    PrintLogI("\nKoSocket thread terminated Step1");
    PrintLogI("\nKoSocket thread terminated Step2");
    m_cutter.clear();
    {
        std::scoped_lock lock(m_stateLock, m_paLock);
        m_isLogin2X = 0;
        m_paState = kPublicAccountNone;
        m_state = kDisconnected;
        m_port = 0;
        m_host.clear();
        m_login2XToken.clear();
        std::lock_guard cipherLock(m_cipherLock);
        m_codec.reset();
        m_cipher.reset();
        m_handshake.reset();
        m_rsa.reset();
    }
    m_keyMaker.reset();  // outside the locks: it may wait for a key being made
    reloadIntervals();
    m_guard.reset();
    m_keepAliveTimer.reset();
    m_echoTimer.reset();
    m_handshakeTimer.reset();
    PrintLogI("\nKoSocket thread terminated Step3");
}

void KoSocket::reloadIntervals() {
    KoCoreConfig* config = KoCoreConfig::instance();
    m_configIntervals.keepAlive = config->defaultInterval();
    m_configIntervals.sign = 0;
    m_configIntervals.echoTimeout = m_configIntervals.defaultEchoTimeout = config->echoInterval();
    if (m_handshake) m_handshake->intervals() = m_configIntervals;
}

void KoSocket::addDelegate(KoSocketDelegate* delegate) {
    if (!delegate) return;
    std::lock_guard lock(m_delegateLock);
    m_delegate = delegate;
}

int KoSocket::publicAccountState() const {
    std::lock_guard lock(m_paLock);
    return m_paState;
}

void KoSocket::post(std::function<void(KoSocket&)> step) {
    const uint64_t epoch = m_epoch.load();
    boost::asio::post(m_io, [self = shared_from_this(), epoch, step = std::move(step)] {
        if (self->m_deinited.load() || self->m_epoch.load() != epoch) return;
        step(*self);
    });
}

// ---- operations of the server manager ----

bool KoSocket::connect() {
    PrintLogI("\n[%s] KoSocket::connect()\r\n", GetNowTime1().c_str());
    if (m_deinited.load()) return false;
    post([](KoSocket& link) { link.disconnectFromHost(); });
    post([](KoSocket& link) { link.connectToHost(); });
    return true;
}

void KoSocket::disconnect() {
    if (m_deinited.load()) return;
    post([](KoSocket& link) { link.disconnectFromHost(); });
}

bool KoSocket::notifiedDisconnect() {
    if (!m_deinited.load()) post([](KoSocket& link) { link.closeWithError(KOCORE_LOGIN_CONNECTION_FAILED); });
    return true;
}

void KoSocket::startLogin2X(const char* token, std::size_t length) {
    if (!token || m_deinited.load()) return;
    {
        std::lock_guard lock(m_stateLock);
        m_login2XToken.assign(token, length);
    }
    connect();
}

int KoSocket::clearIpCache() {
    return KoCoreConfig::instance()->clearIpCache();
}

int KoSocket::relocate_ip(const char* config) {
    KoCoreConfig::instance()->saveRelocateCfg(config);
    if (need_relocate_ip()) {
        PrintLogI("\n[%s] need relocate ip", GetNowTime1().c_str());
        return 1;
    }
    return 0;
}

bool KoSocket::need_relocate_ip() {
    std::string host;
    {
        std::lock_guard lock(m_stateLock);
        host = m_host;
    }
    return host.empty() || KoCoreConfig::instance()->need_relocate_ip(host);
}

void KoSocket::getKeySeed(uint8_t* out) {
    std::lock_guard lock(m_cipherLock);
    if (m_handshake)
        m_handshake->getKeySeed(out);
    else
        std::memset(out, 0, LinkHandshake::kKeySeedSize);
}

// ---- connect and close, I/O thread ----

void KoSocket::connectToHost() {
    if (m_deinited.load()) return;
    m_state = kConnecting;
    PrintLogI("\n[%s]KoSocket::connectToHost %d", GetNowTime1().c_str(), __LINE__);
    toDelegate([this](KoSocketDelegate& d) { d.socketStreamWillConnect(this, 0); });

    KoCoreConfig* config = KoCoreConfig::instance();
    std::vector<IpItem> items;
    config->getIpItems(items);
    m_records.startConnect(items, static_cast<uint64_t>(config->dnsTime(IpItem::kGp)),
                           static_cast<uint64_t>(config->dnsTime(IpItem::kGpb)));
    if (items.empty()) {
        PrintLogE("\nKoSocket: no server address to connect to");
        closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
        return;
    }
    releaseSession();
    auto session = std::make_shared<KoSession>(m_io);
    session->setSecondLength(m_raceSecondLength);
    session->clearALLips();
    for (const IpItem& item : items) {
        PrintLogI("ip from connection:%s,%d", item.ip.c_str(), item.type);
        std::vector<int> ports(
            item.ports.begin(),
            item.ports.begin() + std::min<std::ptrdiff_t>(kMaxPortsPerAddress,
                                                          static_cast<std::ptrdiff_t>(item.ports.size())));
        session->addip(item.ip, std::move(ports), item.type);
    }
    session->init();
    {
        std::lock_guard lock(m_stateLock);
        m_session = session;
    }
    session->setCallback(this);
    session->connecttoHost();
}

// Takes the racer out of the link and ends it. The racer may be the one
// whose report is running right now, so the last reference is dropped on a
// later turn of the I/O thread.
void KoSocket::releaseSession() {
    std::shared_ptr<KoSession> session;
    {
        std::lock_guard lock(m_stateLock);
        session = std::move(m_session);
    }
    if (!session) return;
    session->setCallback(nullptr);
    session->disconnect();
    session->deInit();
    boost::asio::post(m_io, [session = std::move(session)] {});
}

void KoSocket::closeWithError(int code) {
    PrintLogI("\nsocket closed with error: %d", code);
    toDelegate([&](KoSocketDelegate& d) { d.socketStreamDidDisconnect(this, code); });
    disconnectFromHost();
}

void KoSocket::disconnectFromHost() {
    if (m_deinited.load()) return;
    PrintLogI("\n[%s] KoSocket::disconnectFromHost()\r\n", GetNowTime1().c_str());
    {
        std::scoped_lock lock(m_stateLock, m_paLock);
        if (m_state != kDisconnected) {
            PrintLogI("shutdown and close socket");
            m_state = kDisconnected;
            m_paState = kPublicAccountNone;
        }
    }
    releaseSession();
    disarmHandshakeTimer();
    if (m_keepAliveTimer && m_echoTimer) {
        disarm(*m_keepAliveTimer);
        disarm(*m_echoTimer);
        m_cutter.clear();
        std::lock_guard lock(m_cipherLock);
        if (m_handshake) m_handshake->reset();
        PrintLogI("\n[%s] %d", GetNowTime1().c_str(), __LINE__);
    } else {
        PrintLogI("No worry, init not finished");
    }
}

// ---- racer reports, I/O thread ----

IKoSessionCallback::S1Data KoSocket::onS1Data(std::string ip, int port) {
    if (m_deinited.load()) return {};
    FrameBytes s1 = LinkHandshake::buildS1(LinkHandshake::S1Inputs::fromCache(), {std::move(ip), port});
    {
        std::lock_guard lock(m_stateLock);
        m_state = kS1Sent;
    }
    armHandshakeTimer();
    return {std::move(s1.data), static_cast<int>(s1.size)};
}

void KoSocket::onConnect(std::string ip, int port, int result) {
    if (m_deinited.load()) return;
    PrintLogI("host:%s,%d,%d", ip.c_str(), port, result);
    if (result == 0) {
        m_records.connected(ip, port);
        DataCenter* cache = DataCenter::instance();
        cache->setCachePort(static_cast<unsigned short>(port));
        cache->setCacheHostName(ip);
        {
            std::lock_guard lock(m_stateLock);
            m_host = ip.empty() ? KoCoreConfig::instance()->hostName(0).ip : ip;
            m_port = port == 0 ? kDefaultPort : port;
        }
        cache->resetRetryCacheTimes();
        KoCoreConfig::instance()->updateIpStatus(ip, true);
        return;
    }
    if (result == 102) m_records.allFailed();
    closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
}

void KoSocket::onIPFailed(std::string ip) {
    if (m_deinited.load()) return;
    PrintLogI("ip failed:%s", ip.c_str());
    KoCoreConfig::instance()->updateIpStatus(ip, false);
}

void KoSocket::onSocketClosed(int code, const boost::system::error_code& error) {
    if (m_deinited.load()) return;
    m_records.closed(code, error);
    closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
}

void KoSocket::onServerData(char* data, int size) {
    if (m_deinited.load()) return;
    handleReadDone(data, size);
}

// Cuts every whole frame out of the buffer and hands it to the step of the
// current state. Unlike a reader that handles one handshake frame per read,
// frames behind S2 or S4 in the same read are handled at once: a packet the
// server sends right after S4 must not wait for the next read.
void KoSocket::handleReadDone(const char* data, int size) {
    g_total_read += static_cast<uint64_t>(size) + IMV1Header::kSize;
    // The time text is made only when the line is written.
    if (IsKoCoreLogged(kLogThresholdDebug))
        PrintLogD("\n[%s]handleReadDone, read %d bytes,                total=%llu", GetNowTime1().c_str(),
                  size, static_cast<unsigned long long>(g_total_read.load()));
    if (m_cutter.append(data, size) < 0) {
        PrintLogE("\nkosocket: receive buffer full, line %d ", __LINE__);
        closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
        return;
    }
    if (size > 0) m_lastRecv = Clock::now();
    for (;;) {
        if (m_deinited.load()) return;
        const int state = m_state.load();
        IMV1Header header;
        const IMV1FrameCutter::Cut cut = m_cutter.peek(&header);
        if (cut == IMV1FrameCutter::kNeedMore) return;
        if (cut == IMV1FrameCutter::kBadHeader) {
            PrintLogE("\nkosocket: frame too long, nTag=0x%08x, nDestDataLen=%u, nSrcDataLen=%u", header.nTag,
                      header.nDestDataLen, header.nSrcDataLen);
            closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
            return;
        }
        if (state == kConnected) {
            FrameSink sink(*this);
            if (!m_codec->readFrames(m_cutter, *m_cipher, sink))
                closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
            if (m_state.load() != kConnected || m_deinited.load()) return;
            // The reader stops early only when the link went down; otherwise
            // what is left is an incomplete frame.
            if (m_cutter.peek() != IMV1FrameCutter::kFrame) return;
            continue;
        }
        if (state != kS1Sent && state != kS3Sent) {
            PrintLogD("\nkosocket, line %d ", __LINE__);
            return;
        }
        if (!handshakeStep(m_cutter.front())) {
            closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
            return;
        }
        m_cutter.popFront();
    }
}

bool KoSocket::handshakeStep(std::span<const uint8_t> frame) {
    LinkHandshake::Peer peer;
    {
        std::lock_guard lock(m_stateLock);
        peer = {m_host, m_port};
    }
    if (m_state.load() == kS3Sent) {
        bool accepted = false;
        {
            std::lock_guard lock(m_cipherLock);
            m_handshake->setPeer(std::move(peer));
            accepted = m_handshake->handleS4Data(frame);
        }
        if (!accepted) return false;
        disarmHandshakeTimer();
        m_state = kConnected;
        toDelegate([this](KoSocketDelegate& d) { d.socketStreamDidConnect(this, KOCORE_LOGIN_OK, 0); });
        startKeepAliveCycle();
        return true;
    }
    FrameBytes s3;
    LinkHandshake::S2Outcome outcome;
    {
        std::lock_guard lock(m_cipherLock);
        m_handshake->setPeer(std::move(peer));
        outcome = m_handshake->handleS2Data(frame, &s3);
    }
    switch (outcome) {
        case LinkHandshake::S2Outcome::kFailed:
            return false;
        case LinkHandshake::S2Outcome::kFastLogin:
            disarmHandshakeTimer();
            m_state = kConnected;
            toDelegate([this](KoSocketDelegate& d) { d.socketStreamDidConnect(this, KOCORE_LOGIN_OK, 1); });
            startKeepAliveCycle();
            return true;
        case LinkHandshake::S2Outcome::kSendS3: {
            std::shared_ptr<KoSession> session;
            {
                std::lock_guard lock(m_stateLock);
                session = m_session;
            }
            if (!session) return false;
            m_state = kS3Sent;
            armHandshakeTimer();  // the S4 answer gets a wait of its own
            const int s3Size = static_cast<int>(s3.size);
            return session->sendS3Data(std::move(s3.data), s3Size, kHandshakeWriteTimeoutSec, 0);
        }
    }
    return false;
}

// ---- sending ----

int KoSocket::writeCompressionData(std::span<const uint8_t> packet, uint32_t messageType,
                                   unsigned long writeTimeoutSec, long unused,
                                   _MessageDestinationType destination, int isPb) {
    return writeCompressionData(packet, messageType, writeTimeoutSec, unused, destination, isPb, 0);
}

int KoSocket::writeCompressionData(std::span<const uint8_t> packet, uint32_t messageType,
                                   unsigned long writeTimeoutSec, long unused,
                                   _MessageDestinationType destination, int isPb, long long logId) {
    if (m_deinited.load()) return 0;
    PrintLogD("KoSocket::writeCompressionData");
    const auto id = static_cast<unsigned long long>(logId);
    std::shared_ptr<KoSession> session;
    FrameBytes frame;
    {
        std::lock_guard lock(m_stateLock);
        if (m_deinited.load() || !m_codec) return 0;
        if (!m_session) {
            PrintLogE("logid=%llu, write compressdata with empty socket", id);
            return 0;
        }
        if (m_state.load() == kConnected) {
            if (destination == MDT_PUBLIC_ACCOUNT) {
                std::lock_guard paLock(m_paLock);
                if (m_paState != kPublicAccountLoggedIn) {
                    PrintLogE("\nlogid=%llu, send data to xplatform without login to it, discard data !!!\n",
                              id);
                    return 0;
                }
            }
            IMV1Frame::DataOptions options;
            options.messageType = messageType;
            options.destination = destination;
            options.isPb = isPb == 1;
            options.logId = logId;
            PrintLogD("logid -> %s", logid::to_string(logId).c_str());
            if (m_codec->encodeData(packet, options, *m_cipher, &frame) != IMV1Frame::kEncoded) return 0;
            session = m_session;
        }
    }
    if (!session) {
        PrintLogE("\nlogid=%llu, send data to server without login to it, discard data !!!\n", id);
        toDelegate([](KoSocketDelegate& d) { d.socketReceiveNotifycation(KOCORE_EVT_SEND_FAILED); });
        return 0;
    }
    const int size = static_cast<int>(frame.size);
    return session->sendData(std::move(frame.data), size, static_cast<int>(writeTimeoutSec), unused) ? 1 : 0;
}

// ---- public-account login ----

void KoSocket::login_to_public_account(const char* token, std::size_t length, long long logId) {
    if (!token || m_deinited.load()) return;
    std::string copy(token, length);
    post([copy = std::move(copy), logId](KoSocket& link) mutable {
        link.sendPublicAccountLogin(std::move(copy), logId);
    });
}

void KoSocket::sendPublicAccountLogin(std::string token, long long logId) {
    {
        std::lock_guard lock(m_paLock);
        m_isLogin2X = 0;
    }
    FrameBytes frame;
    {
        std::lock_guard lock(m_cipherLock);
        frame = m_handshake->login_to_public_account(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(token.data()), token.size()), logId);
    }
    std::fill(token.begin(), token.end(), '\0');
    std::shared_ptr<KoSession> session;
    {
        std::lock_guard lock(m_stateLock);
        session = m_session;
    }
    const int size = static_cast<int>(frame.size);
    // A request that cannot be made or sent would otherwise leave the caller
    // waiting for an answer that never comes.
    if (frame.empty() || !session ||
        !session->sendData(std::move(frame.data), size, kHandshakeWriteTimeoutSec, 0)) {
        PrintLogE("\nlogin public account failed: the request was not sent");
        toDelegate([](KoSocketDelegate& d) { d.socketReceiveNotifycation(KOCORE_EVT_PUBLIC_LOGIN_FAILED); });
        return;
    }
    session->asyncReadData(kHandshakeWriteTimeoutSec);
}

void KoSocket::publicAccountLoginResponse(std::span<const uint8_t> frame, long long logId) {
    if (m_deinited.load()) {
        PrintLogE(
            "\nOops, _socketdeinited not  existd;  KoSocket::receivePublicAccountLoginResponse, logid=%llu",
            static_cast<unsigned long long>(logId));
        return;
    }
    int code = KOCORE_EVT_PUBLIC_LOGIN_FAILED;
    {
        std::lock_guard lock(m_cipherLock);
        code = m_handshake->receivePublicAccountLoginResponse(frame, logId);
    }
    if (code == KOCORE_EVT_PUBLIC_LOGIN_OK) {
        std::lock_guard lock(m_paLock);
        m_paState = kPublicAccountLoggedIn;
        m_isLogin2X = 1;
    }
    toDelegate([code](KoSocketDelegate& d) { d.socketReceiveNotifycation(code); });
}

// ---- encrypt and decrypt services ----

int KoSocket::aesEncrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out,
                                    std::size_t* outLength, int keyType, bool compress) {
    *outLength = 0;
    std::vector<uint8_t> zipped;
    std::span<const uint8_t> input = data;
    if (compress) {
        PrintLogD("\nneed compress");
        zipped.resize(kServiceBufferSize);
        uLongf zippedLength = zipped.size();
        const int rc = ::compress(zipped.data(), &zippedLength, data.data(), data.size());
        if (rc != Z_OK) {
            PrintLogE("\ncompress error: %d", rc);
            return rc;
        }
        input = std::span<const uint8_t>(zipped.data(), zippedLength);
    }
    PrintLogD("\ndatalen=%d", static_cast<int>(input.size()));
    std::lock_guard lock(m_paLock);
    if (!m_isLogin2X || !m_rsa) {
        PrintLogE("\naesEncrptData without login to x!!!\n");
        return -2;
    }
    std::lock_guard cipherLock(m_cipherLock);
    return m_rsa->aesEncrptDatawithType(input, out, outLength, keyType);
}

int KoSocket::aesDecrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out,
                                    std::size_t* outLength, int keyType, bool decompress) {
    *outLength = 0;
    std::lock_guard lock(m_paLock);
    if (!m_isLogin2X || !m_rsa) {
        PrintLogE("\naesDecrptData without login to x, discard data !!!\n");
        return -2;
    }
    if (!decompress) {
        std::lock_guard cipherLock(m_cipherLock);
        return m_rsa->aesDecrptDatawithType(data, out, outLength, keyType);
    }
    std::vector<uint8_t> plain(data.size());
    std::size_t plainLength = 0;
    {
        std::lock_guard cipherLock(m_cipherLock);
        const int rc = m_rsa->aesDecrptDatawithType(data, plain, &plainLength, keyType);
        if (rc != 0) return rc;
    }
    PrintLogD("\nneed uncompress");
    // The caller's buffer is told by its span, not assumed to hold 128 KiB.
    uLongf length = std::min<std::size_t>(out.size(), kServiceBufferSize);
    const int rc = ::uncompress(out.data(), &length, plain.data(), plainLength);
    if (rc != Z_OK) {
        PrintLogE("\nuncompress error: %d", rc);
        return rc;
    }
    *outLength = length;
    return 0;
}

// ---- diagnostics ----

KoSocket::Snapshot KoSocket::takeSnapshot() {
    Snapshot s;
    s.state = m_state.load();
    {
        std::lock_guard lock(m_stateLock);
        s.host = m_host;
        s.port = m_port;
    }
    s.intervals = m_handshake ? m_handshake->intervals() : m_configIntervals;
    s.bufferedLength = m_cutter.bufferedLength();
    s.bufferCapacity = m_cutter.capacity();
    const auto seconds = [](Clock::time_point t) {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    s.lastSendSec = seconds(m_lastSend);
    s.lastRecvSec = seconds(m_lastRecv);
    return s;
}

KoSocket::Snapshot KoSocket::snapshot() {
    if (m_deinited.load() || m_thread.get_id() == std::this_thread::get_id()) return takeSnapshot();
    auto promise = std::make_shared<std::promise<Snapshot>>();
    std::future<Snapshot> result = promise->get_future();
    post([promise](KoSocket& link) { promise->set_value(link.takeSnapshot()); });
    if (result.wait_for(kJoinTimeout) != std::future_status::ready) return {};
    return result.get();
}

void KoSocket::dumpSelf() {
    const Snapshot s = snapshot();
    PrintLogI("\nKoSocket ");
    PrintLogI("\n--state: %d", s.state);
    PrintLogI("\n--state x: %d", publicAccountState());
    PrintLogI("\n--current host: %s", s.host.c_str());
    PrintLogI("\n--current port: %d", s.port);
    PrintLogI("\n--last send t: %d", static_cast<int>(s.lastSendSec));
    PrintLogI("\n--last recv t: %d", static_cast<int>(s.lastRecvSec));
    PrintLogI("\n--rx socket buf len: %d", 1024);
    PrintLogI("\n--send zip buf len: %d", static_cast<int>(IMV1Frame::kSendBufferSize));
    PrintLogI("\n--recv zip buf len: %d", static_cast<int>(IMV1Frame::kRecvBufferSize));
    PrintLogI("\n--send encrypt buf len: %d", static_cast<int>(IMV1Frame::kSendBufferSize));
    PrintLogI("\n--recv decrypt buf len: %d", static_cast<int>(IMV1Frame::kRecvBufferSize));
    PrintLogI("\n--receive buf space: %d kb", static_cast<int>(s.bufferCapacity / 1024));
    PrintLogI("\n--receive data len: %d", static_cast<int>(s.bufferedLength));
    PrintLogI("\n--current write: %d", 0);
    PrintLogI("\n--write q cnt: %d", 0);
}

}  // namespace kocore
