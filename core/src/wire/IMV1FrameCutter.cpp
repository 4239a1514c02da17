// The IM link's receive buffer: appends what the connection read and finds
// whole IMV1 frames at its front.
//
// A frame is skipped by its announced length, so a length over the receiver's
// limit ends the stream for the caller rather than being buffered; every other
// frame is waited for whole.
#include "wire/IMV1FrameCutter.h"

namespace kocore {

IMV1FrameCutter::IMV1FrameCutter() : m_buffer(kInitialCapacity) {}

int IMV1FrameCutter::append(const char* data, int size) {
    return m_buffer.SaveInfo(data, size);
}

IMV1FrameCutter::Cut IMV1FrameCutter::peek(IMV1Header* header) const {
    if (m_buffer.length() < IMV1Header::kSize) return kNeedMore;
    const IMV1Header h = IMV1Header::read(m_buffer.data());
    if (header) *header = h;
    if (!h.isBounded()) return kBadHeader;
    return m_buffer.length() >= h.frameSize() ? kFrame : kNeedMore;
}

std::span<const uint8_t> IMV1FrameCutter::front() const {
    IMV1Header h;
    if (peek(&h) != kFrame) return {};
    return {reinterpret_cast<const uint8_t*>(m_buffer.data()), static_cast<std::size_t>(h.frameSize())};
}

void IMV1FrameCutter::popFront() {
    IMV1Header h;
    if (peek(&h) == kFrame) m_buffer.Remove(static_cast<unsigned>(h.frameSize()));
}

void IMV1FrameCutter::clear() {
    m_buffer.Clear();
}

}  // namespace kocore
