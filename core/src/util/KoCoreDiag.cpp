// Diagnostic printers on top of the core's logger.
//
// They read caller buffers defensively: a missing buffer or a negative length
// logs a warning instead of reading, and a batch is walked with bounds checks
// because its counts and lengths come from the buffer itself. Packet texts are
// masked with ko::SecretMask::redact before they are formatted.
#include "util/KoCoreDiag.h"

#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include "platform/Hex.h"
#include "platform/SecretMask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kocore {
namespace {

constexpr int kMaxArrayBytes = 512;

// The bytes as the text a "%s" would print: up to the first zero byte.
std::string_view asText(const char* data, std::size_t length) {
    return {data, strnlen(data, length)};
}

void printBatch(const char* data, int length, unsigned long long logid) {
    const auto size = static_cast<std::size_t>(length);
    if (size < 4) {
        PrintLogE("\n[logid=%llu]send Batch Xml too short: len=%d", logid, length);
        return;
    }
    const auto count = static_cast<int>(Get4ByteIntFromBuffer(data));
    PrintLogD("\nsend Batch Xml[logid=%llu]: count=%d ", logid, count);
    std::size_t offset = 4;
    for (int index = 0; index < count; ++index) {
        const std::size_t entryLength = size - offset >= 4 ? Get4ByteIntFromBuffer(data + offset) : 0;
        if (size - offset < 4 || entryLength > size - offset - 4) {
            PrintLogE("\n[logid=%llu]send Batch Xml entry (%d) overruns the buffer: len=%d", logid, index,
                      length);
            return;
        }
        offset += 4;
        const std::string text = ko::SecretMask::redact(asText(data + offset, entryLength));
        PrintLogD("\n(%d) %s", index, text.c_str());
        offset += entryLength;
    }
}

}  // namespace

const char* GetLoginStateString(int state) {
    static constexpr const char* kNames[] = {"UNLOGIN", "LOGGEDIN", "RETRYING", "RETRYCOUNTING",
                                             "OFFLINE", "NULL",     "LOGGING"};
    if (state < 0 || state >= static_cast<int>(std::size(kNames))) return "UNKNOWN";
    return kNames[state];
}

void PrintDataMd5(const void* data, int length) {
    if (!IsKoCoreLogged(kLogThresholdInfo)) return;
    if ((!data && length != 0) || length < 0) {
        PrintLogW("\nbuffer: no data to fingerprint, len=%d", length);
        return;
    }
    const std::string digest = ko::SecretMask::fingerprint(data, static_cast<std::size_t>(length));
    PrintLogI("\nbuffer: len=%d, dataMD5[hex]=%s", length, digest.c_str());
}

void PrintArray(const unsigned char* data, int length) {
    if (!IsKoCoreLogged(kLogThresholdDebug)) return;
    if ((!data && length != 0) || length < 0) {
        PrintLogW("\nbuffer: no data to print, len=%d", length);
        return;
    }
    const int shown = std::min(length, kMaxArrayBytes);
    std::string hex;
    hex.reserve(static_cast<std::size_t>(shown) * 3);
    for (int i = 0; i < shown; ++i) {
        ko::Hex::appendByte(hex, data[i], ko::Hex::kLower);
        hex += ' ';
    }
    PrintLogD("\nbuffer: len=%d, data=[hex]%s", length, hex.c_str());
}

void PrintArray(const char* data, int length) {
    PrintArray(reinterpret_cast<const unsigned char*>(data), length);
}

void PrintSendXml(const char* data, int length, int type, unsigned long long logid) {
    const bool known = type == 0 || type == 1 || type == 2 || type == 3;
    if (!IsKoCoreLogged(known ? kLogThresholdDebug : kLogThresholdError)) return;
    if ((!data && length != 0) || length < 0) {
        PrintLogE("\n[logid=%llu]send Xml without data: len=%d", logid, length);
        return;
    }
    const std::string_view bytes(data ? data : "", static_cast<std::size_t>(length));
    switch (type) {
        case 0:
        case 1:
        case 3: {
            const std::string text = ko::SecretMask::redact(asText(bytes.data(), bytes.size()));
            PrintLogD("\n[%s]send Xml [logid=%llu]: type=%d, len=%d, data=\n%s", GetNowTime1().c_str(), logid,
                      type, length, text.c_str());
            return;
        }
        case 2:
            printBatch(bytes.data(), length, logid);
            return;
        default: {
            const std::string text = ko::SecretMask::redact(asText(bytes.data(), bytes.size()));
            PrintLogE("\n[logid=%llu]send Xml illegal destination: %s", logid, text.c_str());
            return;
        }
    }
}

std::string GetNowTime1() {
    const KoCoreLocalTime t = KoCoreLocalTimeOf(KoCoreLogNow());
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
    return text;
}

std::uint32_t Get4ByteIntFromBuffer(const void* buffer) {
    std::uint32_t value = 0;
    if (buffer) std::memcpy(&value, buffer, sizeof value);
    return value;
}

}  // namespace kocore
