// ko::KvoSubject: a base for objects whose properties can be observed, in place
// of the desktop runtime's key-value observing.
//
// A subclass announces each change of an observable property with
// didChangeValue() (or sets it through setObservedValue()); every observer of
// that key path is then called on the changing thread with the old and the new
// value, without any lock of the subject held. Adding and removing observers is
// safe from any thread; an observer removed from another thread during a
// notification may still be called once by it.
//
// Thread affinity: observers are added and removed from any thread and called
// on the changing thread, without the subject's lock held.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ko {

struct KvoChange {
    std::string keyPath;
    std::any oldValue;
    std::any newValue;
};

class KvoSubject {
public:
    using Observer = std::function<void(KvoSubject& subject, const KvoChange& change)>;
    using Token = std::uint64_t;  // 0 is never a valid token

    KvoSubject() = default;
    virtual ~KvoSubject() = default;
    KvoSubject(const KvoSubject&) = delete;
    KvoSubject& operator=(const KvoSubject&) = delete;

    Token addObserver(std::string keyPath, Observer observer);
    // Removes one observer; an unknown token does nothing.
    void removeObserver(Token token);
    std::size_t observerCount() const;

protected:
    // Tells the observers of keyPath that its value went from oldValue to newValue.
    void didChangeValue(const std::string& keyPath, std::any oldValue, std::any newValue);

    // Stores newValue into field and announces the change with both values.
    template <typename T>
    void setObservedValue(const std::string& keyPath, T& field, T newValue) {
        T oldValue = field;
        field = newValue;
        didChangeValue(keyPath, std::any(std::move(oldValue)), std::any(std::move(newValue)));
    }

private:
    struct Entry {
        Token token;
        std::string keyPath;
        std::shared_ptr<const Observer> observer;
    };
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    Token m_nextToken = 1;
};

}  // namespace ko
