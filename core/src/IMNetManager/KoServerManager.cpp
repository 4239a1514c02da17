// The server manager between the socket link and the core above it.
//
// Sending: a counted batch is split and each entry goes through the send
// path on its own with the batch's log id; a packet is converted to the
// protocol-buffer envelope while conversion is on (never for the
// public-account destination), and goes as text when conversion is off or
// fails. Printed packets pass through the core's packet printer, which masks
// every secret.
//
// Receiving: envelopes are converted back to text; a "user" "batch_notify"
// notification is cut into its entries, each bounded by the bytes that
// arrived, and only the entries reach the observers.
#include "IMNetManager/KoServerManager.h"

#include "IMNetManager/KoIoService.h"
#include "IMNetManager/KoSocket.h"
#include "IMProtocol/convert/BatchNotifySplit.h"
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreMemory.h"
#include "wire/BatchSplit.h"

#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <cstring>

namespace kocore {

namespace {

constexpr const char* kBatchCommand = "user";
constexpr const char* kBatchMethod = "batch_notify";
constexpr const char* kNotification = "N";

}  // namespace

KoServerManager::~KoServerManager() {
    if (!m_destroyed.load()) Destory();
}

bool KoServerManager::Setup() {
    setupStream();
    m_destroyed.store(false);
    return true;
}

void KoServerManager::setupStream() {
    auto fresh = std::make_shared<KoSocket>();
    fresh->setSecondLength(m_heartbeatSecond);
    fresh->setRaceSecondLength(m_raceSecond);
    std::shared_ptr<KoSocket> previous;
    {
        std::lock_guard lock(m_socketLock);
        previous = std::exchange(m_socket, fresh);
    }
    if (previous) previous->commonDeinit();
    fresh->commonInit();
    fresh->addDelegate(this);
}

bool KoServerManager::Destory() {
    m_destroyed.store(true);
    std::shared_ptr<KoSocket> previous;
    {
        std::lock_guard lock(m_socketLock);
        previous = std::move(m_socket);
    }
    if (!previous) return false;
    // Outside every lock of ours: the link joins its I/O thread, which may be
    // reporting to us right now.
    previous->commonDeinit();
    std::lock_guard lock(m_delegateLock);
    m_delegates.clear();
    return true;
}

bool KoServerManager::isDestroyed() const {
    return m_destroyed.load();
}

void KoServerManager::setLinkSecondLengths(std::chrono::milliseconds heartbeat,
                                           std::chrono::milliseconds race) {
    m_heartbeatSecond = heartbeat;
    m_raceSecond = race;
}

void KoServerManager::addDelegate(KoServerManagerDelegate* delegate) {
    if (!delegate) return;
    std::lock_guard lock(m_delegateLock);
    m_delegates.push_back(delegate);
}

void KoServerManager::removeDelegate(KoServerManagerDelegate* delegate) {
    if (!delegate) return;
    std::lock_guard lock(m_delegateLock);
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
}

template <class F>
void KoServerManager::toObservers(F&& report) {
    std::lock_guard lock(m_delegateLock);
    // A copy: an observer may remove itself (or another) while being told.
    const auto observers = m_delegates;
    for (KoServerManagerDelegate* observer : observers) report(*observer);
}

std::shared_ptr<KoSocket> KoServerManager::link() const {
    std::lock_guard lock(m_socketLock);
    return m_socket;
}

// ---- Requests passed to the link ----

bool KoServerManager::connect() {
    auto socket = link();
    return socket && socket->connect();
}

bool KoServerManager::disconnect() {
    auto socket = link();
    if (!socket) return false;
    socket->disconnect();
    return true;
}

int KoServerManager::clearIpCache() {
    auto socket = link();
    return socket ? socket->clearIpCache() : 0;
}

int KoServerManager::relocate_ip(const char* json) {
    auto socket = link();
    return socket ? socket->relocate_ip(json) : 0;
}

void KoServerManager::notifiedSendKeepAlive(int seconds) {
    auto socket = link();
    if (!socket) {
        PrintLogI("\n Socket NULL ignore sendKeepAlive");
        return;
    }
    socket->notifiedSendKeepAlive(seconds);
}

void KoServerManager::login_to_public_account(const char* cookie, int len, long long logid) {
    auto socket = link();
    if (socket && cookie && len > 0)
        socket->login_to_public_account(cookie, static_cast<std::size_t>(len), logid);
}

void KoServerManager::login_to_x(const char* data, int len) {
    auto socket = link();
    if (socket) socket->startLogin2X(data, len > 0 ? static_cast<std::size_t>(len) : 0);
}

void KoServerManager::getKeySeed(char* out) {
    auto socket = link();
    if (socket && out) socket->getKeySeed(reinterpret_cast<uint8_t*>(out));
}

int KoServerManager::aesEncrptDatawithType(std::span<const uint8_t> in, std::span<uint8_t> out,
                                           std::size_t* outLen, int dest, int compress) {
    auto socket = link();
    return socket ? socket->aesEncrptDatawithType(in, out, outLen, dest, compress != 0) : -1;
}

int KoServerManager::aesDecrptDatawithType(std::span<const uint8_t> in, std::span<uint8_t> out,
                                           std::size_t* outLen, int dest, int compress) {
    auto socket = link();
    return socket ? socket->aesDecrptDatawithType(in, out, outLen, dest, compress != 0) : -1;
}

const char* KoServerManager::get_connection_stat() {
    auto socket = link();
    return socket ? socket->get_connection_stat_info() : "";
}

const char* KoServerManager::get_LastSuccessConnectInfo() {
    auto socket = link();
    return socket ? socket->get_LastSuccessConnectInfo() : "";
}

const char* KoServerManager::get_ips_stat() {
    auto socket = link();
    return socket ? socket->get_ips_stat_info() : "";
}

void KoServerManager::dumpSelf() {
    PrintLogI("\nKoServerManager ");
    if (auto socket = link()) socket->dumpSelf();
}

// ---- Sending ----

void KoServerManager::sendData(const unsigned char* data, int len, _MessageDestinationType dest) {
    sendData(data, len, dest, 0);
}

void KoServerManager::sendData(const unsigned char* data, int len, _MessageDestinationType dest,
                               long long logid) {
    if (!data || len <= 0) return;
    if (KoCoreConfig::instance()->isPrintSendXml())
        PrintSendXml(reinterpret_cast<const char*>(data), len, dest, static_cast<unsigned long long>(logid));

    if (dest == MDT_BATCH) {
        std::vector<unsigned char> scratch(static_cast<std::size_t>(len) + 1);
        const auto split =
            batch::forEachEntry({data, static_cast<std::size_t>(len)}, [&](std::span<const uint8_t> entry) {
                std::copy(entry.begin(), entry.end(), scratch.begin());
                scratch[entry.size()] = 0;
                sendData(scratch.data(), static_cast<int>(entry.size()), MDT_IM_SERVER, logid);
            });
        if (!split.complete)
            PrintLogE("\nsendData: batch of %d bytes does not add up, sent %zu of %zu entries", len,
                      split.delivered, split.declared);
        return;
    }

    if (KoCoreConfig::instance()->isEnablePB() && dest != MDT_PUBLIC_ACCOUNT) {
        unsigned char* converted = nullptr;
        int convertedLength = 0;
        if (ConvertXMPP2PB(data, len, &converted, convertedLength)) {
            writeFrame({converted, static_cast<std::size_t>(convertedLength)}, dest, 1, 0);
            RecordFreeFunction(converted);
            return;
        }
    }
    writeFrame({data, static_cast<std::size_t>(len)}, dest, 0, logid);
}

void KoServerManager::writeFrame(std::span<const uint8_t> payload, _MessageDestinationType dest, int isPb,
                                 long long logid) {
    auto socket = link();
    if (!socket) return;
    socket->writeCompressionData(payload, kMessageType, kSendTimeoutSec, kFrameValue, dest, isPb, logid);
}

// ---- Name lookup ----

void KoServerManager::dnsLookup(const char* name, int len, int /*tag*/) {
    const std::string host =
        name ? std::string(name, strnlen(name, len > 0 ? static_cast<std::size_t>(len) : 0)) : std::string();
    boost::asio::ip::tcp::resolver resolver(KoIoService::get());
    boost::system::error_code error;
    const auto results =
        resolver.resolve(host, "0", boost::asio::ip::resolver_base::address_configured, error);
    if (error || results.empty()) {
        PrintLogI("\ndnsLookup error code = %s", error ? error.message().c_str() : "no address");
        return;
    }
    const auto endpoint = results.begin()->endpoint();
    std::string address = endpoint.address().to_string();
    if (address.empty()) return;
    const int port = endpoint.port();
    PrintLogD("\nservername=%s, ip=%s,port=%d", host.c_str(), address.c_str(), port);
    reportDnsAnswer(std::move(address), port);
}

void KoServerManager::reportDnsAnswer(std::string address, int port) {
    if (address.empty()) return;
    toObservers([&](KoServerManagerDelegate& o) {
        o.socketReceiveNotifycation(KOCORE_EVT_DNS_LOOKUP, port,
                                    reinterpret_cast<unsigned char*>(address.data()),
                                    static_cast<int>(address.size()));
    });
}

// ---- Socket events ----

void KoServerManager::socketStreamWillConnect(KoSocket*, int code) {
    if (m_destroyed.load()) return;
    toObservers(
        [&](KoServerManagerDelegate& o) { o.imEngineWillConnect(this, static_cast<unsigned>(code)); });
}

void KoServerManager::socketStreamDidConnect(KoSocket*, int code, int fastLogin) {
    toObservers([&](KoServerManagerDelegate& o) {
        o.imEngineDidConnectWithError(this, static_cast<unsigned>(code), fastLogin);
    });
}

void KoServerManager::socketStreamDidDisconnect(KoSocket*, int code) {
    toObservers(
        [&](KoServerManagerDelegate& o) { o.imEngineDidDisconnect(this, static_cast<unsigned>(code)); });
}

void KoServerManager::socketHeartbeatTimeOut() {
    PrintLogI("\n[%s]KoServerManager::socketHeartbeatTimeOut()", GetNowTime1().c_str());
    toObservers([](KoServerManagerDelegate& o) { o.socketHeartbeatTimeOut(); });
}

void KoServerManager::socketReceiveHeartbeat() {
    toObservers([](KoServerManagerDelegate& o) { o.socketReceiveHeartbeat(); });
}

void KoServerManager::socketReceiveNotifycation(int code) {
    if (m_destroyed.load()) return;
    PrintLogI("\n[%s]KoServerManager::socketReceiveNotifycation()", GetNowTime1().c_str());
    toObservers([&](KoServerManagerDelegate& o) { o.socketReceiveNotifycation(code, 0, nullptr, 0); });
}

// ---- Receiving ----

void KoServerManager::socketStreamRecvData(const char* data, std::size_t length, int isPb, long long logId) {
    if (m_destroyed.load() || !data) return;
    PrintLogI("\n[%s]KoServerManager::socketStreamRecvData, %d ", GetNowTime1().c_str(), isPb);

    std::string text;
    if (isPb == 1) {
        if (!ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length), text)) {
            PrintLogE("(kocore)convert network data to xml error  %d", kErrConvertRecv);
            return;
        }
    } else {
        text.assign(data, length);
    }

    if (text.find("method:verify") != std::string::npos || text.find("method:login") != std::string::npos)
        PrintLogI("\n[%s] login stage answer arrived, logid: %lld", GetNowTime1().c_str(), logId);

    const auto response = BaseResponse::parserResponse(text.data(), static_cast<int>(text.size()), logId);
    if (response && response->command() == kBatchCommand && response->method() == kBatchMethod &&
        response->packetType() == kNotification) {
        splitBatchNotify(response->rawBody(), response->rawBodyLength(), response->contentLength(), logId);
        return;
    }
    if (m_destroyed.load()) return;
    deliver(std::move(text), logId, response);
}

void KoServerManager::deliver(std::string text, long long logid,
                              const std::shared_ptr<BaseResponse>& parsed) {
    // Observers get the bytes with a zero byte behind them (a string keeps one
    // there), and the packet as parsed on arrival.
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    toObservers([&](KoServerManagerDelegate& o) { o.handleParsedPacket(bytes, text.size(), logid, parsed); });
}

void KoServerManager::splitBatchNotify(const char* body, int32_t bodyLength, int32_t contentLength,
                                       long long logid) {
    PrintLogI("\ngot batch_notify, dispatch it");
    if (!body) bodyLength = 0;
    // Only the bytes that arrived, and no more than the packet declares, are read.
    const auto readable = static_cast<std::size_t>(std::max<int32_t>(0, std::min(contentLength, bodyLength)));
    split_batch_notify(
        std::string_view(body ? body : "", readable),
        static_cast<uint64_t>(std::max<int32_t>(0, contentLength)), [&](const std::string& text) {
            if (m_destroyed.load()) return;
            // Parsed here, once, as every delivered packet is.
            auto parsed = BaseResponse::parserResponse(text.data(), static_cast<int>(text.size()), logid);
            deliver(text, logid, parsed);
        });
}

}  // namespace kocore
