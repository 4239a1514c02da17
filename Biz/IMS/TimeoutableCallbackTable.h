// ko::TimeoutableCallbackTable: the pending requests of one sender, by
// sequence number. The owner adds a callback before sending and takes it out
// when the answer comes; a callback that times out removes itself.
//
// Thread affinity: every member is safe from any thread (one lock). The lock
// is never held while a completion runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ko {

class TimeoutableCallback;

class TimeoutableCallbackTable {
public:
    // Keeps the callback under `seq`, replacing an entry of the same number.
    void insert(std::int64_t seq, std::shared_ptr<TimeoutableCallback> callback);
    // Removes and answers the entry of `seq`; null when there is none.
    std::shared_ptr<TimeoutableCallback> take(std::int64_t seq);
    // Removes the entry of `seq` only when it is `callback`, so a callback
    // never drops a newer request's entry.
    void remove(std::int64_t seq, const TimeoutableCallback* callback);
    std::size_t count() const;
    // The entries pending now, left in the table.
    std::vector<std::shared_ptr<TimeoutableCallback>> snapshot() const;

private:
    mutable std::mutex m_lock;
    std::map<std::int64_t, std::shared_ptr<TimeoutableCallback>> m_entries;
};

}  // namespace ko
