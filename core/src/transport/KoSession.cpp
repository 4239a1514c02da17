// The connection racer of the IM link. Connections to the first address start
// at once; while no server has answered, the next address joins every second
// (or at once when every port of the newest address failed). Every connection
// that comes up sends the owner's first packet, and the first connection whose
// reply holds a whole 40-byte frame header with the frame version wins: the
// others are closed and the winner's bytes flow to the owner from then on.
//
// A reply is judged only once 40 bytes of it have arrived: TCP may split the
// header over several reads, and a healthy server must not lose the race for
// that. All bytes received up to the decision go to the owner with the win.
//
// The race gives up (and de-initialises) on an unreachable network, when every
// port of the last address failed, or when the total time-out elapses. Every
// member is guarded by one recursive mutex that is also held while the
// callback runs; time limits are counted in "seconds" of setSecondLength, on
// asio's steady (monotonic) clock.
#include "transport/KoSession.h"

#include "transport/KoConnection.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kocore {

namespace asio = boost::asio;

namespace {

uint32_t readLe32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

KoSession::KoSession(asio::io_context& io) : m_io(io), m_stepTimer(io), m_totalTimer(io) {}

KoSession::~KoSession() {
    if (!m_deInit) deInit();
}

void KoSession::clearALLips() {
    std::lock_guard lock(m_mutex);
    mIps.clear();
}

void KoSession::addip(std::string ip, std::vector<int> ports, int type) {
    std::lock_guard lock(m_mutex);
    if (mIps.size() >= kMaxIps) return;
    mIps.emplace_back(std::move(ip), std::move(ports), type);
}

void KoSession::init() {
    std::lock_guard lock(m_mutex);
    if (!m_deInit) deInit();
    m_callback = nullptr;
    m_status.clear();
    m_candidates.clear();
    m_firstBytes.clear();
    m_winner.reset();
    m_deInit = false;
}

void KoSession::setCallback(IKoSessionCallback* callback) {
    std::lock_guard lock(m_mutex);
    PrintLogI(callback ? "set kosession call back not null" : "set kosession call back null");
    m_callback = callback;
}

void KoSession::connecttoHost() {
    std::lock_guard lock(m_mutex);
    PrintLogI("kosession connecttohost is called");
    m_ipCount = static_cast<int>(std::min<std::size_t>(mIps.size(), kMaxIps));
    m_finished = false;
    if (mIps.empty()) {
        PrintLogE("KoSession::connecttoHost() error, mIps.size() == 0");
        return;
    }
    if (m_deInit) return;
    m_started = 0;
    startAddress(0);
    armTotalTimer(std::min(m_ipCount + kTotalExtraSec, kTotalMaxSec));
}

bool KoSession::sendData(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, long) {
    std::shared_ptr<KoConnection> winner;
    {
        std::lock_guard lock(m_mutex);
        winner = m_winner;
    }
    return winner && winner->sendData(std::move(data), size, writeTimeoutSec, 0);
}

bool KoSession::sendS3Data(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, long) {
    std::shared_ptr<KoConnection> winner;
    {
        std::lock_guard lock(m_mutex);
        winner = m_winner;
    }
    if (!winner) return false;
    // The answer is true either way: a refused S3 is freed here, and the read
    // timer below then closes the link with 301 for want of an S4.
    winner->sendData(std::move(data), size, writeTimeoutSec, 0);
    winner->asyncReadWithTimeout(kS3ReadTimeoutSec, 0);
    return true;
}

bool KoSession::asyncReadData(int timeoutSec) {
    std::shared_ptr<KoConnection> winner;
    {
        std::lock_guard lock(m_mutex);
        winner = m_winner;
    }
    if (timeoutSec < 1 || !winner) return false;
    winner->asyncReadWithTimeout(static_cast<unsigned long>(timeoutSec), 0);
    return true;
}

void KoSession::disconnect() {
    std::lock_guard lock(m_mutex);
    if (m_winner) {
        m_winner->setListener(nullptr);
        m_winner->disconnectFromHost();
        m_winner->deInit();
    }
    disarm(m_stepTimer);
    disarm(m_totalTimer);
    for (auto& candidate : m_candidates) {
        candidate->setListener(nullptr);
        candidate->disconnectFromHost();
        candidate->deInit();
    }
    m_candidates.clear();
    m_firstBytes.clear();
    m_winner.reset();
}

void KoSession::deInit() {
    std::lock_guard lock(m_mutex);
    m_callback = nullptr;
    if (m_deInit) return;
    disconnect();
    m_finished = false;
    disarm(m_stepTimer);
    disarm(m_totalTimer);
    m_candidates.clear();
    m_status.clear();
    m_deInit = true;
}

std::vector<IpItem> KoSession::ips() const {
    std::lock_guard lock(m_mutex);
    return mIps;
}

bool KoSession::hasWinner() const {
    std::lock_guard lock(m_mutex);
    return m_winner != nullptr;
}

int KoSession::startedCount() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::size_t KoSession::candidateCount() const {
    std::lock_guard lock(m_mutex);
    return m_candidates.size();
}

std::map<int, KoSession::BucketStatic> KoSession::connectStatus() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

// ---- starting addresses and the two timers ----

void KoSession::startAddress(int index) {
    const IpItem item = mIps[static_cast<std::size_t>(index)];
    BucketStatic bucket{item.ip, {}};
    for (const int port : item.ports) {
        // Only the first address's connections hold the session as owner; the
        // later ones are detached by deInit before the session goes away.
        auto connection = index == 0 ? std::make_shared<KoConnection>(m_io, shared_from_this())
                                     : std::make_shared<KoConnection>(m_io);
        connection->setSecondLength(m_secondLength);
        connection->init(item.ip, port, item.type, index, kConnectTimeoutSec, 300);
        m_candidates.push_back(connection);
        connection->setListener(this);
        connection->connectToHost();
        bucket.ports.push_back({port, kPortTrying});
    }
    m_status[index] = std::move(bucket);
    ++m_started;
    armStepTimer(index);
}

void KoSession::startNextAddress() {
    if (m_started >= m_ipCount) return;
    startAddress(m_started);
}

void KoSession::armStepTimer(int index) {
    const uint64_t generation = ++m_stepTimer.generation;
    m_stepTimer.timer.expires_after(m_secondLength * kAddressStepSec);
    m_stepTimer.timer.async_wait([weak = weak_from_this(), generation, index](const ErrorCode& error) {
        if (auto self = weak.lock()) self->handleConnectTimeout(generation, error, index);
    });
}

void KoSession::armTotalTimer(int seconds) {
    const uint64_t generation = ++m_totalTimer.generation;
    m_totalTimer.timer.expires_after(m_secondLength * seconds);
    m_totalTimer.timer.async_wait([weak = weak_from_this(), generation](const ErrorCode& error) {
        if (auto self = weak.lock()) self->handleTotolConnectTimeout(generation, error);
    });
}

void KoSession::disarm(Deadline& deadline) {
    ++deadline.generation;
    deadline.timer.cancel();
}

void KoSession::handleConnectTimeout(uint64_t generation, const ErrorCode& error, int index) {
    std::lock_guard lock(m_mutex);
    PrintLogI("handle connect timeout is called:%s,%d ", error ? error.message().c_str() : "", index);
    if (error || generation != m_stepTimer.generation || m_deInit) return;
    startNextAddress();
}

void KoSession::handleTotolConnectTimeout(uint64_t generation, const ErrorCode& error) {
    std::lock_guard lock(m_mutex);
    PrintLogI("handle total connect timeout is called:%s", error ? error.message().c_str() : "");
    if (error || generation != m_totalTimer.generation || m_deInit) return;
    if (m_callback) m_callback->onConnect("connect time out", 0, kConnectionConnectTimeout);
    deInit();
}

// ---- reports of the connections ----

void KoSession::socketConnect(IConnection* connection, int result, int order) {
    std::lock_guard lock(m_mutex);
    if (m_winner) {
        connection->disconnectFromHost();
        connection->deInit();
        return;
    }
    if (m_deInit) return;
    switch (result) {
        case kConnectionConnected: {
            if (!m_callback) return;
            IKoSessionCallback::S1Data s1 = m_callback->onS1Data(connection->ip(), connection->port());
            if (!s1.data) return;
            connection->sendData(std::move(s1.data), s1.size, kFirstPacketTimeoutSec, 10);
            connection->asyncReadWithTimeout(kFirstPacketTimeoutSec, 1);
            return;
        }
        case kConnectionConnectTimeout:
        case kConnectionConnectFailed:
            PrintLogE("connect error:%d", connection->port());
            onAddressPortFailed(connection, order, true);
            return;
        case kConnectionNetUnreachable:
            PrintLogI("no net work in here \n");
            if (!m_finished && m_callback) {
                PrintLogI("no net work callback");
                m_callback->onSocketClosed(kConnectionNetUnreachable, ErrorCode());
            }
            m_finished = true;
            deInit();
            return;
        default:
            PrintLogI("other connect error");
            return;
    }
}

void KoSession::socketError(IConnection* connection, int code, int order, const ErrorCode& error) {
    std::lock_guard lock(m_mutex);
    if (m_winner) {
        if (m_callback && connection == m_winner.get()) m_callback->onSocketClosed(code, error);
        return;
    }
    if (m_deInit) return;
    // A connection that came up failed before any server answered: it counts
    // against its address, but only the total time-out ends the race.
    m_firstBytes.erase(connection);
    onAddressPortFailed(connection, order, false);
}

// Marks the connection's port failed. When every port of its address has
// failed, the next address starts at once (if this was the newest one), and
// with canGiveUp a failed last address ends the race with 102.
void KoSession::onAddressPortFailed(IConnection* connection, int order, bool canGiveUp) {
    const std::string ip = connection->ip();
    const int port = connection->port();
    if (!ipConnectStatusFail(order, ip, port, kPortFailed)) {
        if (!canGiveUp) PrintLogE("order is unmatch :%d,%s", order, ip.c_str());
        return;
    }
    if (canGiveUp) PrintLogI("update ok");
    if ((canGiveUp && m_finished) || !ipAllDisconnect(order, ip)) return;
    if (canGiveUp) PrintLogI("all disconnect");
    if (order == m_started - 1) {
        disarm(m_stepTimer);
        if (!m_deInit) handleConnectTimeout(m_stepTimer.generation, ErrorCode(), order);
    }
    if (!canGiveUp || order != m_ipCount - 1) return;
    PrintLogI(" triger to close socket");
    if (!m_finished && m_callback) {
        PrintLogI("callback up");
        m_callback->onConnect(ip, port, kConnectionConnectFailed);
    }
    m_finished = true;
    deInit();
}

void KoSession::onServerData(IConnection* connection, char* data, int size, int order) {
    std::lock_guard lock(m_mutex);
    if (m_winner) {
        if (connection == m_winner.get()) {
            if (m_callback) m_callback->onServerData(data, size);
        } else {
            connection->deInit();
            PrintLogI("KoSession::onServerData(): error  ip & port");
        }
        return;
    }
    if (m_deInit || !data || size <= 0) return;
    std::string& reply = m_firstBytes[connection];
    reply.append(data, static_cast<std::size_t>(size));
    if (reply.size() < kFrameHeaderSize) return;  // wait for the rest of the header
    if (readLe32(reply.data()) != kFrameVersion) {
        PrintLogE("Weird Network Packet Returnnd : %s:%d,  type:%d,  order:%d", connection->ip().c_str(),
                  connection->port(), connection->type(), order);
        m_firstBytes.erase(connection);
        return;
    }
    std::string firstBytes = std::move(reply);
    chooseWinner(connection, std::move(firstBytes));
}

void KoSession::chooseWinner(IConnection* connection, std::string firstBytes) {
    std::shared_ptr<KoConnection> winner;
    for (const auto& candidate : m_candidates) {
        if (candidate.get() == connection) winner = candidate;
    }
    if (!winner) return;  // not one of ours
    m_winner = winner;
    disarm(m_stepTimer);
    disarm(m_totalTimer);
    for (const auto& candidate : m_candidates) {
        if (candidate == winner) continue;
        candidate->disconnectFromHost();
        candidate->deInit();
    }
    m_candidates.clear();
    m_firstBytes.clear();
    if (m_callback) m_callback->onConnect(winner->ip(), winner->port(), kConnectionConnected);
    // onConnect may have ended the session or detached the callback.
    if (m_callback && m_winner == winner) {
        m_callback->onServerData(firstBytes.data(), static_cast<int>(firstBytes.size()));
    }
}

// ---- connect status per address ----

bool KoSession::ipConnectStatusFail(int order, const std::string& ip, int port, int status) {
    auto entry = m_status.find(order);
    if (entry == m_status.end()) return false;
    if (order >= 0 && order < static_cast<int>(mIps.size()) &&
        ip != mIps[static_cast<std::size_t>(order)].ip) {
        PrintLogD("incorrect ip:%d,%d", port, order);
    }
    bool matched = false;
    for (auto& info : entry->second.ports) {
        if (info.port != port) continue;
        info.status = status;
        matched = true;
    }
    return matched;
}

bool KoSession::ipAllDisconnect(int order, const std::string& ip) {
    auto entry = m_status.find(order);
    if (entry == m_status.end()) return false;
    if (ip != entry->second.ip) PrintLogD("incorrect ip:%d,%s", order, ip.c_str());
    return std::all_of(entry->second.ports.begin(), entry->second.ports.end(),
                       [](const PortsInfo& info) { return info.status == kPortFailed; });
}

}  // namespace kocore
