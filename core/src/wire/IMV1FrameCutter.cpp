// The IM link's receive buffer: appends what the connection read and finds
// whole IMV1 frames at its front.
//
// A frame is skipped by its announced length, so a length over the receiver's
// limit ends the stream for the caller rather than being buffered; every other
// frame is waited for whole.
#include "wire/IMV1FrameCutter.h"

#include "util/KoCoreLog.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kocore {

IMV1FrameCutter::IMV1FrameCutter() {
    clear();
}

int IMV1FrameCutter::append(const char* data, int size) {
    if (size < 0 || (size > 0 && !data)) return -1;
    if (size == 0) return 0;
    const uint64_t live = bufferedLength();
    const uint64_t wanted = live + static_cast<uint64_t>(size);
    if (m_end + static_cast<uint64_t>(size) > m_capacity) {
        if (wanted <= m_capacity) {
            // Room enough once the partial frame moves to the front.
            std::memmove(m_data.get(), begin(), live);
        } else {
            // Room for the whole front frame at once when its header is in:
            // a large frame is not copied again on each doubling.
            uint64_t need = wanted;
            if (live >= IMV1Header::kSize) {
                const IMV1Header h = IMV1Header::read(begin());
                if (h.isBounded()) need = std::max<uint64_t>(need, h.frameSize());
            }
            uint64_t grown = m_capacity;
            while (grown < need) grown *= 2;
            if (grown > kMaxCapacity) {
                PrintLogE("\nIMV1FrameCutter: growth to %llu bytes refused, capacity %u",
                          static_cast<unsigned long long>(wanted), m_capacity);
                return -1;
            }
            std::unique_ptr<uint8_t[]> array(new (std::nothrow) uint8_t[grown]);
            if (!array) {
                PrintLogE("\nIMV1FrameCutter: no memory for %llu bytes",
                          static_cast<unsigned long long>(grown));
                return -1;
            }
            std::memcpy(array.get(), begin(), live);
            m_data = std::move(array);
            m_capacity = static_cast<uint32_t>(grown);
        }
        m_begin = 0;
        m_end = static_cast<uint32_t>(live);
    }
    std::memcpy(m_data.get() + m_end, data, static_cast<std::size_t>(size));
    m_end += static_cast<uint32_t>(size);
    return 0;
}

IMV1FrameCutter::Cut IMV1FrameCutter::peek(IMV1Header* header) const {
    if (bufferedLength() < IMV1Header::kSize) return kNeedMore;
    const IMV1Header h = IMV1Header::read(begin());
    if (header) *header = h;
    if (!h.isBounded()) return kBadHeader;
    return bufferedLength() >= h.frameSize() ? kFrame : kNeedMore;
}

std::span<const uint8_t> IMV1FrameCutter::front() const {
    IMV1Header h;
    if (peek(&h) != kFrame) return {};
    return {begin(), static_cast<std::size_t>(h.frameSize())};
}

void IMV1FrameCutter::popFront() {
    IMV1Header h;
    if (peek(&h) != kFrame) return;
    m_begin += static_cast<uint32_t>(h.frameSize());
    if (m_begin == m_end) m_begin = m_end = 0;
}

void IMV1FrameCutter::clear() {
    if (m_capacity != kInitialCapacity) {
        m_data = std::make_unique<uint8_t[]>(kInitialCapacity);
        m_capacity = kInitialCapacity;
    }
    m_begin = m_end = 0;
}

}  // namespace kocore
