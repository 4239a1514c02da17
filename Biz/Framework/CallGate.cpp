// The call path is two sequentially consistent atomic operations: enter()
// counts itself in and then looks at the closed flag, close() raises the flag
// and then looks at the count, so either the caller sees the flag and backs out
// or the closer sees the caller and waits for it. Each thread keeps the gates
// it is inside of, so that close() can leave its own calls out of the wait.
#include "Biz/Framework/CallGate.h"

#include <algorithm>
#include <vector>

namespace ko {
namespace {

// Gates the current thread is inside of, innermost last.
thread_local std::vector<const CallGate*> t_entered;

}  // namespace

bool CallGate::enter() {
    m_active.fetch_add(1);
    if (m_closed.load()) {
        m_active.fetch_sub(1);
        m_active.notify_all();
        return false;
    }
    t_entered.push_back(this);
    return true;
}

void CallGate::leave() {
    // Calls nest, so this gate is normally the innermost one.
    const auto it = std::find(t_entered.rbegin(), t_entered.rend(), this);
    if (it != t_entered.rend()) t_entered.erase(std::next(it).base());
    m_active.fetch_sub(1);
    m_active.notify_all();
}

void CallGate::close() {
    m_closed.store(true);
    const int own = static_cast<int>(std::count(t_entered.begin(), t_entered.end(), this));
    for (int active = m_active.load(); active > own; active = m_active.load()) m_active.wait(active);
}

}  // namespace ko
