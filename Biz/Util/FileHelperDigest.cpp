// Streamed file digests (MD5 by OpenSSL's EVP, CRC-32 by zlib), read 4096
// bytes at a time into one fixed buffer so a file of any size is hashed in
// constant memory, and the Base64 form of an MD5 text.
#include "Biz/Util/FileHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "platform/Hex.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <thread>

namespace ko {

namespace {

bool fileDigestMd5Init(void* state) {
    return EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(state), EVP_md5(), nullptr) == 1;
}

bool fileDigestMd5Update(void* state, const void* data, std::size_t length) {
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), data, length) == 1;
}

bool fileDigestMd5Final(unsigned char* digest, void* state) {
    unsigned int length = 0;
    return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), digest, &length) == 1 && length == 16;
}

bool fileDigestCrcInit(void* state) {
    *static_cast<uLong*>(state) = crc32(0L, Z_NULL, 0);
    return true;
}

bool fileDigestCrcUpdate(void* state, const void* data, std::size_t length) {
    auto& crc = *static_cast<uLong*>(state);
    const auto* bytes = static_cast<const Bytef*>(data);
    while (length > 0) {  // zlib takes an unsigned int length per call
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        length -= chunk;
    }
    return true;
}

// Most significant byte first: the usual eight-digit text.
bool fileDigestCrcFinal(unsigned char* digest, void* state) {
    const auto crc = static_cast<std::uint32_t>(*static_cast<uLong*>(state));
    for (int i = 0; i < 4; ++i) digest[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return true;
}

struct FileDigestFd {
    int fd = -1;
    ~FileDigestFd() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<std::string> fileDigestRun(const std::string& path, FileHashComputationContext& context,
                                         const FileHelper::CancelAction* cancel) {
    if (!context.initialize || !context.update || !context.finalize || context.digestLength == 0 ||
        context.digestLength > 64)
        return std::nullopt;
    FileDigestFd file;
    file.fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::nullopt;
    if (!context.initialize(context.state)) return std::nullopt;
    std::array<unsigned char, FileHelper::kHashReadSize> buffer;
    bool failed = false;
    for (;;) {
        if (cancel && *cancel && (*cancel)()) return std::string();
        const auto n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;  // a folder, an I/O error: no digest
            break;
        }
        if (!context.update(context.state, buffer.data(), static_cast<std::size_t>(n))) {
            failed = true;
            break;
        }
        if (cancel) std::this_thread::yield();
    }
    std::array<unsigned char, 64> digest{};
    const bool finalised = context.finalize(digest.data(), context.state);
    if (failed || !finalised) return std::nullopt;
    return Hex::encode(digest.data(), static_cast<std::size_t>(context.digestLength), Hex::kUpper);
}

std::optional<std::string> fileDigestMd5(const std::string& path, const FileHelper::CancelAction* cancel) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> state(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!state) return std::nullopt;
    FileHashComputationContext context{fileDigestMd5Init, fileDigestMd5Update, fileDigestMd5Final, 16,
                                       state.get()};
    return fileDigestRun(path, context, cancel);
}

}  // namespace

std::string FileHelper::Md5(std::string_view data) {
    return DataIMNET::MD5(data);
}

std::optional<std::string> FileHelper::md5HashOfFileAtPath(const std::string& path) {
    return fileDigestMd5(path, nullptr);
}

std::optional<std::string> FileHelper::md5HashOfFileAtPath(const std::string& path,
                                                           const CancelAction& cancel) {
    return fileDigestMd5(path, &cancel);
}

std::optional<std::string> FileHelper::crc32OfFileAtPath(const std::string& path,
                                                         const CancelAction& cancel) {
    uLong state = 0;
    FileHashComputationContext context{fileDigestCrcInit, fileDigestCrcUpdate, fileDigestCrcFinal, 4, &state};
    return fileDigestRun(path, context, &cancel);
}

std::optional<std::string> FileHelper::hashOfFileAtPath(const std::string& path,
                                                        FileHashComputationContext& context) {
    return fileDigestRun(path, context, nullptr);
}

std::optional<std::string> FileHelper::hashOfFileAtPath(const std::string& path,
                                                        FileHashComputationContext& context,
                                                        const CancelAction& cancel) {
    return fileDigestRun(path, context, &cancel);
}

std::optional<std::string> FileHelper::md5ToBmd5(const std::string& md5) {
    const auto bytes = Hex::decode(std::string_view(md5).substr(0, md5.size() & ~std::size_t{1}));
    if (!bytes) {
        KO_LOG(LogHelper::kWarning, "md5ToBmd5: not a hexadecimal text: \"" + md5 + "\"");
        return std::nullopt;
    }
    return DataIMNET::base64Encoded(*bytes);
}

}  // namespace ko
