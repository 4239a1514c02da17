// The receive path's conversion entry on envelopes of every row of the
// handler table: the first input byte picks the row, the rest is read as the
// bytes of its family message, whose method type is then set to the row's.
// A conversion must yield a whole packet that opens with the row's command
// word and is at most a fixed multiple of the input long; a refusal leaves the
// output as it was. Nothing may crash, leak or read beyond the bytes.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/convert/Pb2XmppHandler.h"
#include "fuzz/FuzzTarget.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Every element of a body costs at least two input bytes (a tag and a
// length) and prints to at most a few dozen bytes with its indentation and
// escapes; headers add a bounded amount.
constexpr std::size_t kMaxGrowth = 64;
constexpr std::size_t kMaxOverhead = 4096;

}  // namespace

KO_FUZZ_TARGET(Pb2XmppFamilies) {
    using google::protobuf::FieldDescriptor;
    using google::protobuf::Message;
    if (size == 0 || size > INT_MAX / 2) return 0;
    const auto rows = kocore::pb2xmpp_rows();
    const kocore::Pb2XmppRow& row = rows[data[0] % rows.size()];
    const int32_t family = static_cast<int32_t>(row.key >> 32);
    const int32_t method = static_cast<int32_t>(row.key & 0xFFFFFFFFu);

    ZTIMProtocol envelope;
    envelope.set_family_type(static_cast<ZTIMProtocol::FamilyType>(family));
    envelope.set_seq_id(static_cast<uint32_t>(size));
    const FieldDescriptor* familyField =
        envelope.GetDescriptor()->FindFieldByName(std::string("family_") + row.command);
    if (!familyField) std::abort();
    Message& familyMessage = *envelope.GetReflection()->MutableMessage(&envelope, familyField);
    if (!familyMessage.ParsePartialFromArray(data + 1, static_cast<int>(size - 1))) return 0;
    familyMessage.GetReflection()->SetEnumValue(
        &familyMessage, familyMessage.GetDescriptor()->FindFieldByName("method_type"), method);

    const std::string bytes = envelope.SerializePartialAsString();
    const std::string untouched = "untouched";
    std::string text = untouched;
    if (kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), text)) {
        if (text.rfind(std::string(row.command) + " ", 0) != 0) std::abort();
        if (text.find("\r\n\r\n") == std::string::npos) std::abort();
        if (text.size() > kMaxGrowth * bytes.size() + kMaxOverhead) std::abort();
    } else if (text != untouched) {
        std::abort();
    }
    return 0;
}
