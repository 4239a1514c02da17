// The login request record. Its only non-trivial part is the second-platform
// data: an owned, zero-terminated byte buffer that goes through the core's
// allocation tracker and is copied deeply on every copy, so that the cache and
// the login master never share one buffer. Every other member copies itself.
#include "records/LoginREQ.h"

#include "util/KoCoreLog.h"
#include "util/KoCoreMemory.h"

#include "platform/SecretMask.h"

#include <climits>
#include <cstring>
#include <utility>

namespace kocore {

LoginREQ::OwnedBuffer::OwnedBuffer(OwnedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0)) {}

LoginREQ::OwnedBuffer& LoginREQ::OwnedBuffer::operator=(const OwnedBuffer& other) {
    if (this != &other) assign(other.m_data, other.m_length);
    return *this;
}

LoginREQ::OwnedBuffer& LoginREQ::OwnedBuffer::operator=(OwnedBuffer&& other) noexcept {
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_length = std::exchange(other.m_length, 0);
    }
    return *this;
}

bool LoginREQ::OwnedBuffer::assign(const void* data, int32_t length) {
    char* copy = nullptr;
    if (data && length > 0) {
        if (length == INT32_MAX) {
            PrintLogE("\nLoginREQ: login data too long: %d bytes", length);
            clear();
            return false;
        }
        copy = static_cast<char*>(RecordMallocFunction(length + 1, __FILE__, __LINE__));
        if (!copy) {
            PrintLogE("\nLoginREQ: no memory for %d bytes of login data", length);
            clear();
            return false;
        }
        std::memset(copy, 0, static_cast<size_t>(length) + 1);
        std::memcpy(copy, data, static_cast<size_t>(length));
    }
    clear();  // after the copy: data may point into the old buffer
    m_data = copy;
    m_length = copy ? length : 0;
    return true;
}

void LoginREQ::OwnedBuffer::clear() {
    RecordFreeFunction(m_data);
    m_data = nullptr;
    m_length = 0;
}

void LoginREQ::dumpSelf() const {
    PrintLogI("\nLoginReq");
    PrintLogI("\n--account: %s", account.c_str());
    PrintLogI("\n--imversion: %s", imversion.c_str());
    PrintLogI("\n--client_type: %s", client_type.c_str());
    PrintLogI("\n--appid: %s", appid.c_str());
    PrintLogI("\n--platform: %s", platform.c_str());
    PrintLogI("\n--kickout: %s", kickout.c_str());
    PrintLogI("\n--device: %s", device.c_str());
    PrintLogI("\n--backup_ip: %s", backup_ip.c_str());
    PrintLogD("\n--sign_hash: %d", sign_hash);
    PrintLogD("\n--ztuss: %s", std::string(ko::SecretMask::kMasked).c_str());
    PrintLogI("\n--targetserver: %d", targetserver);
}

}  // namespace kocore
