// One handler row run against a packet.
//
// The family and method messages are reached through reflection by field
// name, so one routine serves every family whose handlers follow the common
// shape; the field names are resolved per call (a handful of descriptor
// lookups, small beside parsing the body). A row whose names do not resolve
// fills nothing beyond the opening: the handlers' tests convert every key and
// would show it at once.
//
// An opaque body is copied with its stated length: zero bytes inside it are
// part of the data, unlike an XML body, which ends at the first NUL.
#include "IMProtocol/convert/Xmpp2PbFamilyMethod.h"

#include "IMProtocol/convert/PbMessageSlot.h"
#include "IMProtocol/convert/Xmpp2PbEnvelope.h"
#include "IMProtocol/convert/Xmpp2PbHandler.h"
#include "IMProtocol/convert/Xmpp2PbUtil.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace kocore {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

void setMethodType(Message& family, int methodType) {
    const FieldDescriptor* field = family.GetDescriptor()->FindFieldByName("method_type");
    if (field) family.GetReflection()->SetEnumValue(&family, field, methodType);
}

void setBinaryData(PbMessageSlot& method, const char* body, int bodyLen) {
    if (!method.type()) return;
    const FieldDescriptor* field = method.type()->FindFieldByName("binary_data");
    if (!field) return;
    Message& message = *method.get();
    message.GetReflection()->SetString(
        &message, field, bodyLen > 0 ? std::string(body, static_cast<std::size_t>(bodyLen)) : std::string());
}

// The header parameters and the body into the method message.
int readMethod(const Xmpp2PbFamilyMethod& method, const IMPacketHeader& header, const char* body, int bodyLen,
               ZTIMProtocol& envelope, bool check, int& consumed) {
    if (method.header) {
        PbMessageSlot headerSlot(envelope, {method.familyField, method.methodField, "header"});
        if (const int rc = method.header->readHeader(header, headerSlot, consumed)) return rc;
    }
    PbMessageSlot methodSlot(envelope, {method.familyField, method.methodField});
    switch (method.body) {
        case Xmpp2PbBody::kIgnored:
            return kXmpp2PbOk;
        case Xmpp2PbBody::kXml:
            return method.xml ? method.xml->readBody(body, bodyLen, methodSlot, check) : kXmpp2PbOk;
        case Xmpp2PbBody::kOpaque:
            if (bodyLen < 0) return kXmpp2PbNegativeLength;
            setBinaryData(methodSlot, body, bodyLen);
            return kXmpp2PbOk;
    }
    return kXmpp2PbOk;
}

}  // namespace

int xmpp2pb_convert_family_method(const Xmpp2PbFamilyMethod& method, const IMPacketHeader& header,
                                  const char* body, int bodyLen, ZTIMProtocol& envelope, bool check) {
    int consumed = open_envelope(header, envelope, method.familyType);
    PbMessageSlot family(envelope, {method.familyField});
    if (Message* created = family.get()) setMethodType(*created, method.methodType);
    if (method.methodField) {
        if (const int rc = readMethod(method, header, body, bodyLen, envelope, check, consumed)) return rc;
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

Xml2PbNameMap xmpp2pb_enum_name_map(const google::protobuf::EnumDescriptor& type, char underscore) {
    Xml2PbNameMap names;
    for (int i = 0; i < type.value_count(); ++i) {
        const auto& value = *type.value(i);
        if (value.number() == 0) continue;
        std::string name = value.name();
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == '_') c = underscore;
        }
        names.emplace(std::move(name), value.number());
    }
    return names;
}

std::vector<std::string> xmpp2pb_reader_problems(std::initializer_list<const Xml2PbElementReader*> readers) {
    std::vector<std::string> problems;
    for (const Xml2PbElementReader* reader : readers) {
        for (const std::string& problem : reader->problems())
            problems.push_back(reader->root().full_name() + ": " + problem);
    }
    return problems;
}

}  // namespace kocore
