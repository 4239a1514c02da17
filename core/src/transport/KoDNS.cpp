// Host-name resolution for the address pool. A caller waits for an answer
// only on the first lookup of a host kind on a network; once a wait timed out
// or a lookup failed there, later lookups return the cached address at once,
// and every lookup starts a fresh resolution that refreshes the cache in the
// background. Answers pointing into 192.168.0.0/16 or at the public name
// servers 8.8.8.8 and 114.114.114.114 (what a hijacking resolver hands out)
// are never cached; the filter compares addresses, not text, so 10.192.168.4
// or 118.8.8.8 pass.
//
// Each KoDNS owns its I/O context, so one instance's deInit never stops
// another's lookups. The context is shared between the object and its
// thread; on deInit the object lets go of it first, so the thread, not the
// caller, destroys it and with it any pending system lookup (which may take
// seconds to return).
#include "transport/KoDNS.h"
#include "platform/CrashSignals.h"

#include "transport/Util.h"
#include "util/KoCoreLog.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace kocore {

struct KoDNS::Service {
    boost::asio::io_context context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard{
        context.get_executor()};
};

namespace {

void resolveWithSystem(boost::asio::io_context& context, const std::string& host, KoDNS::ResolveDone done) {
    using boost::asio::ip::tcp;
    auto resolver = std::make_shared<tcp::resolver>(context);
    resolver->async_resolve(host, KoDNS::kService, tcp::resolver::address_configured,
                            [resolver, done = std::move(done)](const boost::system::error_code& error,
                                                               const tcp::resolver::results_type& results) {
                                std::vector<std::string> addresses;
                                if (!error) {
                                    for (const auto& entry : results) {
                                        addresses.push_back(entry.endpoint().address().to_string());
                                    }
                                }
                                done(std::error_code(error), std::move(addresses));
                            });
}

bool isFilteredV4(const boost::asio::ip::address_v4& address) {
    const uint32_t value = address.to_uint();
    return (value & 0xFFFF0000u) == 0xC0A80000u  // 192.168.0.0/16
           || value == 0x08080808u               // 8.8.8.8
           || value == 0x72727272u;              // 114.114.114.114
}

void dnsIoserviceThread(boost::asio::io_context& context) {
    try {
        context.run();
    } catch (const std::exception& e) {
        PrintLogE("\nKoDNS thread ended by an exception: %s", e.what());
    }
}

}  // namespace

KoDNS::KoDNS() : KoDNS(Resolver(resolveWithSystem)) {}

KoDNS::KoDNS(Resolver resolver) : m_resolver(resolver ? std::move(resolver) : Resolver(resolveWithSystem)) {}

KoDNS::~KoDNS() {
    deInit();
}

int KoDNS::init() {
    std::lock_guard life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_mutex);
        m_lastKind = -1;
        m_cache.clear();
    }
    if (!isDeInit()) deInitLocked();
    {
        std::lock_guard lock(m_mutex);
        m_service = std::make_shared<Service>();
        m_deInit = false;
    }
    if (startUpdateLocked()) return 0;
    deInitLocked();
    return -1;
}

void KoDNS::startUpdate() {
    std::lock_guard life(m_lifecycleMutex);
    startUpdateLocked();
}

bool KoDNS::startUpdateLocked() {
    if (m_thread.joinable()) return true;
    std::shared_ptr<Service> service;
    {
        std::lock_guard lock(m_mutex);
        service = m_service;
    }
    if (!service) return false;
    std::promise<void> ended;
    std::future<void> endedFuture = ended.get_future();
    try {
        m_thread = std::thread([service = std::move(service), ended = std::move(ended)]() mutable {
            ko::CrashSignals::installAltStackForThisThread();
            dnsIoserviceThread(service->context);
            service.reset();  // the last owner destroys the context here
            ended.set_value();
        });
    } catch (const std::system_error& e) {
        PrintLogE("\nKoDNS::startUpdate cannot start its thread: %s", e.what());
        return false;
    }
    m_threadEnded = std::move(endedFuture);
    return true;
}

void KoDNS::deInit() {
    std::lock_guard life(m_lifecycleMutex);
    deInitLocked();
}

void KoDNS::deInitLocked() {
    std::shared_ptr<Service> service;
    {
        std::lock_guard lock(m_mutex);
        if (!m_deInit) {
            service = std::move(m_service);
            m_deInit = true;
        }
    }
    if (service) {
        service->guard.reset();
        service->context.stop();
        service.reset();
        stopThread();
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeups;
    }
    m_wakeup.notify_all();
}

void KoDNS::stopThread() {
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();  // the last reference died in one of our own handlers
        return;
    }
    if (m_threadEnded.wait_for(std::chrono::milliseconds(kThreadJoinMs)) == std::future_status::ready) {
        m_thread.join();
    } else {
        PrintLogW("\nKoDNS::deInit: thread did not end within %d ms, detached", kThreadJoinMs);
        m_thread.detach();
    }
}

bool KoDNS::isDeInit() const {
    std::lock_guard lock(m_mutex);
    return m_deInit;
}

std::string KoDNS::getIp(const std::string& network, const std::string& host, int kind, int timeoutMs) {
    if (Util::isAddressV4(host) || Util::isAddressV6(host)) return host;

    std::unique_lock lock(m_mutex);
    m_lastKind = kind;
    const DNSCache entry = m_cache[network];
    if (kind == 2 || kind == 6 || kind == 7) return host;
    if (kind != 3 && kind != 4) return {};

    const bool wait = entry.forKind(kind).address.empty() && !entry.forKind(kind).noWait;
    const uint64_t wakeups = m_wakeups;  // a wake-up from here on ends the wait
    const std::shared_ptr<Service> service = m_service;
    lock.unlock();
    if (service) startResolve(service, network, host, kind);
    lock.lock();

    if (wait) {
        const bool woken = m_wakeup.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                             [&] { return m_wakeups != wakeups; });
        DNSCache::Host& slot = m_cache[network].forKind(kind);
        if (!woken && slot.firstFailure) {
            PrintLogW("\nKoDNS::getIp: no answer for %s within %d ms, later lookups will not wait",
                      host.c_str(), timeoutMs);
            slot.noWait = true;
            slot.firstFailure = false;
        }
    }
    return m_cache[network].forKind(kind).address;
}

void KoDNS::startResolve(const std::shared_ptr<Service>& service, const std::string& network,
                         const std::string& host, int kind) {
    std::shared_ptr<KoDNS> self = weak_from_this().lock();
    if (!self) {
        PrintLogE("\nKoDNS::getIp: not owned by a shared pointer, %s not resolved", host.c_str());
        return;
    }
    // The completion holds the context weakly: a lookup still pending when the
    // context goes away must not keep it alive.
    std::weak_ptr<Service> weakService = service;
    ResolveDone done = [self, weakService, network, host, kind](std::error_code error,
                                                                std::vector<std::string> addresses) {
        const std::shared_ptr<Service> target = weakService.lock();
        if (!target) return;
        boost::asio::post(target->context,
                          [self, error, addresses = std::move(addresses), network, host, kind] {
                              self->handleResolve(error, addresses, kind, network, host);
                          });
    };
    m_resolver(service->context, host, std::move(done));
}

void KoDNS::handleResolve(std::error_code error, const std::vector<std::string>& addresses, int kind,
                          const std::string& network, const std::string& host) {
    std::lock_guard lock(m_mutex);
    DNSCache::Host& slot = m_cache[network].forKind(kind);
    if (error) {
        PrintLogW("\nKoDNS: resolving %s failed: %s", host.c_str(), error.message().c_str());
        if (slot.firstFailure) {
            slot.noWait = true;
            slot.firstFailure = false;
        }
    } else {
        auto accepted = std::find_if(addresses.begin(), addresses.end(),
                                     [](const std::string& text) { return !isFilteredAddress(text); });
        if (accepted != addresses.end()) {
            slot.address = *accepted;
        } else {
            PrintLogW("\nKoDNS: %s gave no usable address (%zu filtered)", host.c_str(), addresses.size());
        }
    }
    if (kind == m_lastKind) {
        ++m_wakeups;
        m_wakeup.notify_one();
    }
}

bool KoDNS::isFilteredAddress(const std::string& text) {
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(text, error);
    if (text.empty() || error) return true;
    if (address.is_v4()) return isFilteredV4(address.to_v4());
    const boost::asio::ip::address_v6 v6 = address.to_v6();
    return v6.is_v4_mapped() &&
           isFilteredV4(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6));
}

std::optional<DNSCache> KoDNS::cacheEntry(const std::string& network) const {
    std::lock_guard lock(m_mutex);
    auto it = m_cache.find(network);
    if (it == m_cache.end()) return std::nullopt;
    return it->second;
}

}  // namespace kocore
