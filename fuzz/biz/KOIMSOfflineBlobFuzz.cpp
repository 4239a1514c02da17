// The offline-message blob readers and the message notices over arbitrary
// bytes. The blob sits at the very end of readable memory, so a read past its
// end faults on the guard page; the readers must agree on how many records
// a blob holds, and every notice raises at most one event.
#include "fuzz/FuzzTarget.h"

#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "tests/support/GuardedBuffer.h"

#include <cstdlib>
#include <string>

namespace {

class OfflineBlobFuzzClient : public ko::IKOIMSClient {
public:
    std::uint32_t getNextSeq() override { return 1; }
    std::int64_t getCurrentUserID() const override { return 1001; }
    void sendPacket(std::shared_ptr<ko::KOIMSPacket>, ko::KOIMSPacketCallback) override { ++sent; }
    void dispatchServerEvent(std::shared_ptr<ko::KOIMSEventImpl>) override { ++events; }
    int events = 0;
    int sent = 0;
};

const char* const kOfflineBlobFuzzNotices[] = {"msg_notify",
                                               "msg_sync",
                                               "tmsg_request",
                                               "msg_read_ack_notify",
                                               "verify_read_ack_notify",
                                               "msg_unread_notify",
                                               "msg_receipt_ack_notify",
                                               "msg_delete_notify",
                                               "msg_cancel_notify",
                                               "contact_delete_notify"};

}  // namespace

KO_FUZZ_TARGET(KOIMSOfflineBlob) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const kotest::GuardedBuffer guarded(bytes);
    const std::string_view blob(guarded.chars(), size);

    std::vector<ko::KoIMSOfflineMsgInfo> records;
    ko::KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(blob, records);
    std::size_t messages = 0;
    for (const auto& any : ko::KoIMSGetPublicOfflineMsgResult::extractPublicOfflineMsgFromPacket(blob))
        messages += any.type() == typeid(std::shared_ptr<ko::KoIMSOfflineMsgInfo>);
    std::size_t msgRecords = 0;
    for (const auto& record : records) msgRecords += record.imPacket->wsCmd() == "msg";
    if (messages != msgRecords) std::abort();
    ko::KOIMSQueryModule::describeOfflineMessages(blob);

    // The same bytes as the body of each notice.
    auto client = std::make_shared<OfflineBlobFuzzClient>();
    ko::KOIMSMessageModule module(client);
    for (const char* method : kOfflineBlobFuzzNotices) {
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine("msg", 1, false, 1);
        packet->addHeader("method", method);
        packet->addHeader("From", "42");
        packet->addHeader("to", "1001");
        packet->addHeader("waitack", "1");
        packet->addTextContent(bytes);
        const int before = client->events;
        module.handleNotification(packet);
        if (client->events - before > 1) std::abort();
    }
    return 0;
}
