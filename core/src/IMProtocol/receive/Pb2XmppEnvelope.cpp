// The one receive-path source that sees the generated envelope: parsing, the
// handler key's two halves, the debug text form and the common header steps.
//
// The family message of family type k is field k + 3 of the envelope, a wire
// contract of the schema; the method type is field 1 of every family message.
// Both are found through the descriptors, so a family joins the lookup as soon
// as its message joins the schema, and until then its envelopes read as having
// no method (0) and find no handler. Parsing goes through the partial parser
// and checks completeness itself: the library's complete parser reports a
// missing required field on standard error, and received bytes are the
// server's to get wrong.
//
// The debug text form masks, before printing, every string field whose name
// marks a secret (the session cookie `ztuss`, the binding key `bind_key`, the
// verification code `v_code`, and any name the core's secret list knows or
// that ends in "key", "token" or "uss"), at any depth; the printed text then
// passes through the shared masking routine as every log text does.
#include "IMProtocol/receive/Pb2XmppEnvelope.h"

#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "platform/SecretMask.h"

#include "ztim.pb.h"

#include <array>
#include <string_view>
#include <vector>

namespace kocore {
namespace {

using google::protobuf::FieldDescriptor;

constexpr int kFirstFamily = ZTIMProtocol::TIMESTAMP;
constexpr int kLastFamily = ZTIMProtocol::CONNTEST;

// The method type field of each family type's message, or null when the
// schema does not hold that family's message (yet).
struct FamilyFields {
    const FieldDescriptor* family = nullptr;
    const FieldDescriptor* method = nullptr;
};

std::array<FamilyFields, kLastFamily + 1> findFamilyFields() {
    std::array<FamilyFields, kLastFamily + 1> fields{};
    for (int type = kFirstFamily; type <= kLastFamily; ++type) {
        const FieldDescriptor* family = ZTIMProtocol::descriptor()->FindFieldByNumber(type + 3);
        if (!family || family->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || family->is_repeated())
            continue;
        const FieldDescriptor* method = family->message_type()->FindFieldByNumber(1);
        if (!method || method->cpp_type() != FieldDescriptor::CPPTYPE_ENUM || method->is_repeated()) continue;
        fields[static_cast<std::size_t>(type)] = {family, method};
    }
    return fields;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Replaces the value of every non-empty secret string field with the mask, at
// any depth of `message`.
void maskSecretFields(google::protobuf::Message& message) {
    const google::protobuf::Reflection& reflection = *message.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    reflection.ListFields(message, &fields);
    const std::string masked(ko::SecretMask::kMasked);
    for (const FieldDescriptor* field : fields) {
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int i = 0; i < reflection.FieldSize(message, field); ++i)
                    maskSecretFields(*reflection.MutableRepeatedMessage(&message, field, i));
            } else {
                maskSecretFields(*reflection.MutableMessage(&message, field));
            }
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
                   is_secret_field_name(field->name())) {
            if (field->is_repeated()) {
                for (int i = 0; i < reflection.FieldSize(message, field); ++i)
                    reflection.SetRepeatedString(&message, field, i, masked);
            } else if (!reflection.GetStringReference(message, field, nullptr).empty()) {
                reflection.SetString(&message, field, masked);
            }
        }
    }
}

}  // namespace

bool is_secret_field_name(std::string_view name) {
    return ko::SecretMask::isSecretName(name) || name == "v_code" || endsWith(name, "key") ||
           endsWith(name, "token") || endsWith(name, "uss");
}

EnvelopePtr parse_envelope(const void* data, int len) {
    static const unsigned char kNothing = 0;
    if (len < 0 || (!data && len > 0)) return nullptr;
    EnvelopePtr envelope = new_envelope();
    if (!envelope->ParsePartialFromArray(len == 0 ? &kNothing : data, len) || !envelope->IsInitialized())
        return nullptr;
    return envelope;
}

int32_t envelope_family_type(const ZTIMProtocol& envelope) {
    return envelope.family_type();
}

int32_t get_method_type(const ZTIMProtocol& envelope) {
    static const std::array<FamilyFields, kLastFamily + 1> kFields = findFamilyFields();
    const int type = envelope.family_type();
    if (type < kFirstFamily || type > kLastFamily) return -1;
    const FamilyFields& fields = kFields[static_cast<std::size_t>(type)];
    if (!fields.family) return 0;
    // An absent family message reads as its default instance: method type 0.
    const google::protobuf::Message& family = envelope.GetReflection()->GetMessage(envelope, fields.family);
    return family.GetReflection()->GetEnumValue(family, fields.method);
}

std::string envelope_log_string(const ZTIMProtocol& envelope) {
    ZTIMProtocol copy(envelope);
    maskSecretFields(copy);
    return ko::SecretMask::redact(copy.DebugString());
}

void open_header(const ZTIMProtocol& envelope, IMPacketHeader& header, const std::string& command,
                 int32_t type, const std::string& method) {
    // The version stands on the first line: a line break in it would forge lines too.
    header = IMPacketHeader(command, type, envelope.seq_id(), header_safe_value(envelope.version()));
    header.setParam("method", method);
    if (envelope.has_retry_id()) set_text_param(header, "retry_id", envelope.retry_id());
    if (envelope.has_retry()) set_text_param(header, "retry", envelope.retry());
}

}  // namespace kocore
