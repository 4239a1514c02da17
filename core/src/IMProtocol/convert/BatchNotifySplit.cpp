// Splitting a batched user notification into its packets. The body comes off
// the network: every length is checked against the bytes that are there
// before anything is read, and a bad entry ends the split rather than
// skipping ahead to bytes whose framing can no longer be trusted. Nothing of
// an entry's content is logged.
#include "IMProtocol/convert/BatchNotifySplit.h"

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/KoCoreLog.h"
#include "wire/BatchSplit.h"

namespace kocore {
namespace {

constexpr std::size_t kLengthBytes = 4;
// The numbers the split's error lines carry.
constexpr int kErrBatchTruncated = 403;
constexpr int kErrConvertBatch = 435;

}  // namespace

bool is_batch_notify(const IMPacketHeader& header) {
    return header.type() == IMPacketHeader::kTypeNotify && header.command() == "user" &&
           header.getParam("method") == "batch_notify";
}

int split_batch_notify(std::string_view body, uint64_t contentLength,
                       const std::function<void(const std::string& packet)>& deliver) {
    if (contentLength > body.size()) PrintLogE("\n--> data error: batch_notify %d", kErrBatchTruncated);
    const auto* data = reinterpret_cast<const unsigned char*>(body.data());
    int delivered = 0;
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t remain = body.size() - at;
        if (remain <= kLengthBytes) {
            PrintLogE("\nbatch_notify illegal remainlen=%d, contentlen=%llu, discard data!!!!",
                      static_cast<int>(remain), static_cast<unsigned long long>(contentLength));
            break;
        }
        const auto length = static_cast<int32_t>(batch::readLength(data + at));
        if (length <= 0) {
            PrintLogE("\nbatch_notify entry %d: length %d, discard data", delivered, length);
            break;
        }
        if (static_cast<std::size_t>(length) > remain - kLengthBytes) {
            PrintLogE("\nbatch_notify entry of %d bytes overruns remainlen=%d, discard data!!!!", length,
                      static_cast<int>(remain - kLengthBytes));
            break;
        }
        std::string packet;
        if (!ConvertPB2XMPP(data + at + kLengthBytes, length, packet)) {
            PrintLogE("\n(kocore)convert network data to xml error %d", kErrConvertBatch);
            break;
        }
        at += kLengthBytes + static_cast<std::size_t>(length);
        ++delivered;
        deliver(packet);
    }
    return delivered;
}

}  // namespace kocore
