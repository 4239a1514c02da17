// ko::NotificationCenter: broadcast of named notifications inside the process.
//
// Delivery is synchronous: post() calls every observer of the name on the
// posting thread, in the order they were added, before it returns. Observers
// are called without the centre's lock held, so an observer may post, add or
// remove observers; an observer removed from another thread while a post is
// under way may still be called once by that post. Safe from any thread.
//
// Thread affinity: any thread; observers run on the posting thread without the
// centre's lock held.
#pragma once

#include <nlohmann/json.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ko {

struct Notification {
    std::string name;
    std::any object;                  // what the poster passes along (a dictionary, a model, ...)
    nlohmann::ordered_json userInfo;  // extra details; null when none
    const void* sender = nullptr;     // identity of the posting object, for observers that filter by it
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;  // 0 is never a valid token

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes notifications of the name (an empty name observes every name)
    // from the given sender (nullptr: from any sender).
    Token addObserver(std::string name, Observer observer) {
        return addObserver(std::move(name), nullptr, std::move(observer));
    }
    Token addObserver(std::string name, const void* sender, Observer observer);
    // Removes one observer; an unknown token does nothing.
    void removeObserver(Token token);

    void post(const Notification& notification);
    void post(std::string name, std::any object = {}, nlohmann::ordered_json userInfo = nullptr,
              const void* sender = nullptr);

private:
    struct Entry {
        Token token;
        std::string name;
        const void* sender;
        std::shared_ptr<const Observer> observer;
    };
    std::mutex m_lock;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

}  // namespace ko
