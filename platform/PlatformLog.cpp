// The sink is kept in a shared_ptr swapped under a mutex, so a write copies the
// pointer and calls the sink outside the lock: a sink that logs again, or that
// is replaced while another thread writes, is safe.
#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace ko {
namespace {

std::mutex g_sinkLock;
std::shared_ptr<const PlatformLog::Sink> g_sink;
std::atomic<int> g_minimumLevel{PlatformLog::kInfo};
std::shared_ptr<const PlatformLog::Sink> g_tap;  // guarded by g_sinkLock
std::atomic<bool> g_hasTap{false};

}  // namespace

void PlatformLog::setSink(Sink sink) {
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(next);
}

void PlatformLog::setTap(Sink tap) {
    auto next = tap ? std::make_shared<const Sink>(std::move(tap)) : nullptr;
    std::lock_guard lock(g_sinkLock);
    g_hasTap.store(next != nullptr, std::memory_order_relaxed);
    g_tap = std::move(next);
}

bool PlatformLog::hasTap() {
    return g_hasTap.load(std::memory_order_relaxed);
}

void PlatformLog::tap(int level, std::string_view tag, std::string_view message) {
    if (!hasTap()) return;
    std::shared_ptr<const Sink> tap;
    {
        std::lock_guard lock(g_sinkLock);
        tap = g_tap;
    }
    if (tap) (*tap)(level, tag, message);
}

void PlatformLog::setMinimumLevel(int level) {
    g_minimumLevel.store(level, std::memory_order_relaxed);
}

void PlatformLog::write(int level, std::string_view tag, std::string_view message) {
    if (level < g_minimumLevel.load(std::memory_order_relaxed)) return;
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink) {
        (*sink)(level, tag, message);
        return;
    }
    static constexpr const char* kNames[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
    const char* name = (level >= 0 && level <= 3) ? kNames[level] : "LOG";
    std::fprintf(stderr, "[%s][%.*s] %.*s\n", name, static_cast<int>(tag.size()), tag.data(),
                 static_cast<int>(message.size()), message.data());
}

}  // namespace ko
