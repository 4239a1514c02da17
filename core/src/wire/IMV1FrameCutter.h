// IMV1FrameCutter: the receive buffer of the IM link, which cuts whole IMV1
// frames out of the byte stream: several frames per read, partial frames wait
// for the rest.
//
// Thread affinity: its link's I/O thread; not locked, no call is safe from
// elsewhere.
#pragma once

#include "wire/IMV1Frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kocore {

// Owned by one link and used on its I/O thread only; not locked.
//
// The header's length is judged as soon as its 40 bytes are in: an
// nDestDataLen over the receiver's limit is reported at once, so the buffer
// never grows towards a length nobody will accept. Any other frame, however
// bad its tag or stage, is waited for whole so that the reader can skip it.
// Lengths are added in 64 bits.
//
// Frames are cut in place: dropping the front frame only moves the start of
// the buffered bytes. What is left of a partial frame moves to the front of
// the array once per append, and only when the new bytes would not fit behind
// it. The array doubles when it must grow (at once to the front frame's
// announced size when its header is in) and is kept until clear().
class IMV1FrameCutter {
public:
    static constexpr uint32_t kInitialCapacity = 2048;
    // The array never grows past this; an append that would need more is refused.
    static constexpr uint64_t kMaxCapacity = uint64_t{1} << 31;

    enum Cut {
        kNeedMore,   // fewer than 40 bytes, or the frame is not whole yet
        kFrame,      // a whole frame is at the front (good or not: the reader judges it)
        kBadHeader,  // the front header announces more than a receiver buffers: close the link
    };

    IMV1FrameCutter();

    // Appends received bytes; -1 when the buffer cannot take them (nothing is
    // appended then).
    int append(const char* data, int size);
    // What the front of the buffer holds; fills *header when 40 bytes are in.
    Cut peek(IMV1Header* header = nullptr) const;
    // The whole front frame, header included; empty unless peek() is kFrame.
    std::span<const uint8_t> front() const;
    // Drops the front frame (40 + nDestDataLen bytes); nothing unless peek() is kFrame.
    void popFront();
    // Forgets every buffered byte and returns to the initial array.
    void clear();

    uint32_t bufferedLength() const { return m_end - m_begin; }
    uint32_t capacity() const { return m_capacity; }

private:
    const uint8_t* begin() const { return m_data.get() + m_begin; }

    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_capacity = 0;
    uint32_t m_begin = 0;  // the first buffered byte
    uint32_t m_end = 0;    // one past the last
};

}  // namespace kocore
