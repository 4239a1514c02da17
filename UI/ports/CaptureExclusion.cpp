#include "UI/ports/CaptureExclusion.h"

#include <algorithm>

namespace ko {

void CaptureExclusion::exclude(std::uintptr_t windowId, const Rect& screenFrame) {
    std::lock_guard guard(m_lock);
    const auto it = m_windows.find(windowId);
    if (it != m_windows.end())
        it->second.second = screenFrame;
    else
        m_windows.emplace(windowId, std::make_pair(m_next++, screenFrame));
}

void CaptureExclusion::include(std::uintptr_t windowId) {
    std::lock_guard guard(m_lock);
    m_windows.erase(windowId);
}

bool CaptureExclusion::isExcluded(std::uintptr_t windowId) const {
    std::lock_guard guard(m_lock);
    return m_windows.count(windowId) != 0;
}

std::vector<Rect> CaptureExclusion::excludedFrames() const {
    std::vector<std::pair<std::uint64_t, Rect>> entries;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, entry] : m_windows) entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Rect> frames;
    for (const auto& entry : entries) frames.push_back(entry.second);
    return frames;
}

}  // namespace ko
