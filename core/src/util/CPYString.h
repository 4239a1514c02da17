// A growable byte buffer with append, consume-from-front and clear: the
// receive buffer of the IM link and of the pre-login exchange.
//
// Thread affinity: one thread at a time; not locked.
#pragma once

#include <cstdint>

namespace kocore {

// Owned by one link or listener and used from one thread at a time; not locked.
//
// Invariant: length() < capacity() after every operation. Growth is linear:
// a request that does not fit grows the array to the largest multiple of
// 1024 not above capacity + count + 1024, so small appends reallocate about
// once per KiB. Bytes past length() carry no meaning; they are zero only after
// construction, Clear() and growth.
//
// Every operation returns 0 on success. A request the buffer cannot honour (a
// negative count, a null source with a positive count, a size that would
// overflow 32 bits, or an allocation failure) returns -1 and leaves the
// contents and length unchanged.
class CPYString {
public:
    // An all-zero array of the given size (at least one byte); length 0.
    explicit CPYString(int size);
    ~CPYString();

    CPYString(const CPYString&) = delete;
    CPYString& operator=(const CPYString&) = delete;

    // Appends count bytes from data.
    int SaveInfo(const char* data, int count);
    // Length 0 and the whole array zeroed.
    void Clear();
    // Drops count bytes from the front; count >= length() empties the buffer.
    int Remove(unsigned count);
    // Makes room for count further bytes without changing the length.
    int Extend(unsigned count);

    const char* data() const { return m_data; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }

private:
    // Reallocates for count more bytes by the growth rule; false when refused.
    bool grow(uint32_t count);

    char* m_data;         // new[]-allocated, m_capacity bytes
    uint32_t m_length;    // bytes in use from the start
    uint32_t m_capacity;  // size of m_data in bytes
};

}  // namespace kocore
