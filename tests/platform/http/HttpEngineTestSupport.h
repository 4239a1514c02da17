// What the engine's tests share: a memory stream with switchable faults and a
// recorder of one transfer's events. Only the engine's tests include it.
#pragma once

#include "platform/SerialQueue.h"
#include "platform/http/HttpEngine.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko::http::testing {

// A memory OutputStream. `refuseSpaceTimes` answers "no space" that many
// times first; `failWrites` makes write() fail with `failure`.
class MemoryTestStream : public OutputStream {
public:
    void open() override {
        std::lock_guard lock(m_mutex);
        if (m_status == Status::NotOpen) m_status = Status::Open;
    }
    void close() override {
        std::lock_guard lock(m_mutex);
        m_status = Status::Closed;
    }
    Status status() const override {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    bool hasSpaceAvailable() const override {
        std::lock_guard lock(m_mutex);
        if (refuseSpaceTimes > 0) {
            --refuseSpaceTimes;
            return false;
        }
        return true;
    }
    std::int64_t write(const char* data, std::size_t size) override {
        std::lock_guard lock(m_mutex);
        if (failWrites) {
            m_status = Status::Error;
            return -1;
        }
        if (m_status != Status::Open) return -1;
        const std::size_t n = maxWrite > 0 ? std::min(size, maxWrite) : size;
        m_data.append(data, n);
        m_changed.notify_all();
        return static_cast<std::int64_t>(n);
    }
    Error error() const override { return failWrites ? failure : Error{}; }

    std::string data() const {
        std::lock_guard lock(m_mutex);
        return m_data;
    }
    bool waitForSize(std::size_t size, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_data.size() >= size; });
    }

    mutable int refuseSpaceTimes = 0;
    std::size_t maxWrite = 0;  // 0: take everything
    bool failWrites = false;
    Error failure{"TestStream", 5, "disk full"};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Status m_status = Status::NotOpen;
    std::string m_data;
};

// Records one transfer's events, as they arrive on its queue.
class TransferRecorder {
public:
    TransferHandlers handlers(std::shared_ptr<OutputStream> replacement = nullptr, bool wantHead = true) {
        TransferHandlers h;
        if (wantHead)
            h.onResponse = [this, replacement](const URLResponse& response) {
                std::lock_guard lock(m_mutex);
                head = response;
                events.push_back("head");
                m_changed.notify_all();
                return replacement;
            };
        h.onProgress = [this](const TransferProgress& p) {
            std::lock_guard lock(m_mutex);
            progress.push_back(p);
            if (events.empty() || events.back() != "progress") events.push_back("progress");
        };
        h.onComplete = [this](const Error& e) {
            std::lock_guard lock(m_mutex);
            done = e;
            events.push_back("complete");
            m_changed.notify_all();
        };
        return h;
    }
    // The completion's error; fails the test when none comes in time.
    Error waitDone(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [&] { return done.has_value(); }))
            return Error("TransferRecorder", -424242, "no completion in time");
        return *done;
    }
    bool isDone() {
        std::lock_guard lock(m_mutex);
        return done.has_value();
    }

    std::optional<URLResponse> head;
    std::vector<TransferProgress> progress;
    std::optional<Error> done;
    std::vector<std::string> events;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace ko::http::testing
