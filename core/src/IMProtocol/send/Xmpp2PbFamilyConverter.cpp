// The family-generic part of the text-to-envelope handlers.
//
// The constructor resolves, once, the envelope's family field, the family's
// method_type field and each method's message field and Header, and builds
// the method's two readers; a conversion then works through reflection on
// fields already found. Mismatches between a table and the schema (a method
// number the enumeration lacks, a method field not named after its method, a
// rule naming no field) are collected for problems(), which the handlers'
// tests assert empty, instead of failing at load.
//
// An opaque body is copied with its stated length: zero bytes inside it are
// part of the data, unlike an XML body, which ends at the first NUL.
#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "IMProtocol/send/PbMessageSlot.h"
#include "IMProtocol/send/Xmpp2PbEnvelope.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kocore {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

Xmpp2PbMethodSpec Xmpp2PbMethodSpec::headerOnly(int methodType, std::vector<Xml2PbFieldRule> headerRules) {
    Xmpp2PbMethodSpec spec;
    spec.methodType = methodType;
    spec.headerRules = std::move(headerRules);
    return spec;
}

Xmpp2PbMethodSpec Xmpp2PbMethodSpec::withBody(int methodType, std::vector<Xml2PbFieldRule> bodyRules,
                                              std::vector<Xml2PbFieldRule> headerRules) {
    Xmpp2PbMethodSpec spec;
    spec.methodType = methodType;
    spec.body = Xmpp2PbBody::kXml;
    spec.bodyRules = std::move(bodyRules);
    spec.headerRules = std::move(headerRules);
    return spec;
}

Xmpp2PbMethodSpec Xmpp2PbMethodSpec::opaque(int methodType, std::vector<Xml2PbFieldRule> headerRules) {
    Xmpp2PbMethodSpec spec;
    spec.methodType = methodType;
    spec.body = Xmpp2PbBody::kOpaque;
    spec.headerRules = std::move(headerRules);
    return spec;
}

Xmpp2PbMethodSpec Xmpp2PbMethodSpec::typeOnly(int methodType) {
    Xmpp2PbMethodSpec spec;
    spec.methodType = methodType;
    spec.hasMessage = false;
    return spec;
}

struct Xmpp2PbFamilyConverter::Method {
    const FieldDescriptor* field = nullptr;  // the method message in the family message; null: none
    std::unique_ptr<Xml2PbElementReader> header;
    std::unique_ptr<Xml2PbElementReader> body;    // kXml only
    const FieldDescriptor* binaryData = nullptr;  // kOpaque only: `binary_data` of the method message
};

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Xmpp2PbFamilyConverter::Xmpp2PbFamilyConverter(int familyType, std::vector<Xmpp2PbMethodSpec> methods)
    : m_familyType(familyType) {
    const FieldDescriptor* family = ZTIMProtocol::descriptor()->FindFieldByNumber(familyType + 3);
    if (!ZTIMProtocol::FamilyType_IsValid(familyType) || familyType <= 0 || !family ||
        family->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
        m_problems.push_back("no family field for family type " + std::to_string(familyType));
        return;
    }
    const Descriptor& familyMessage = *family->message_type();
    const FieldDescriptor* methodTypeField = familyMessage.FindFieldByName("method_type");
    if (!methodTypeField || methodTypeField->cpp_type() != FieldDescriptor::CPPTYPE_ENUM) {
        m_problems.push_back(familyMessage.full_name() + ": no method_type");
        return;
    }
    m_familyField = family;
    m_methodTypeField = methodTypeField;

    for (Xmpp2PbMethodSpec& spec : methods) {
        const std::string where = familyMessage.full_name() + " method " + std::to_string(spec.methodType);
        const auto* value = methodTypeField->enum_type()->FindValueByNumber(spec.methodType);
        if (spec.methodType <= 0 || !value) {
            m_problems.push_back(where + ": no such method type");
            continue;
        }
        auto method = std::make_unique<Method>();
        if (spec.hasMessage && !resolveMessage(*method, familyMessage, spec, where)) continue;
        const auto index = static_cast<std::size_t>(spec.methodType);
        if (m_methods.size() <= index) m_methods.resize(index + 1);
        if (m_methods[index]) m_problems.push_back(where + ": listed twice");
        m_methods[index] = std::move(method);
    }
}

bool Xmpp2PbFamilyConverter::resolveMessage(Method& method, const Descriptor& familyMessage,
                                            Xmpp2PbMethodSpec& spec, const std::string& where) {
    const auto* value = m_methodTypeField->enum_type()->FindValueByNumber(spec.methodType);
    const FieldDescriptor* field = familyMessage.FindFieldByNumber(spec.methodType + 1);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated() ||
        field->name() != lower(value->name())) {
        m_problems.push_back(where + ": no method message of that method type");
        return false;
    }
    const FieldDescriptor* headerField = field->message_type()->FindFieldByName("header");
    if (!headerField || headerField->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
        m_problems.push_back(where + ": no header");
        return false;
    }
    method.field = field;
    method.header =
        std::make_unique<Xml2PbElementReader>(*headerField->message_type(), std::move(spec.headerRules));
    switch (spec.body) {
        case Xmpp2PbBody::kIgnored:
            break;
        case Xmpp2PbBody::kXml:
            spec.bodyRules.insert(spec.bodyRules.begin(), Xml2PbFieldRule::ignored("header"));
            method.body =
                std::make_unique<Xml2PbElementReader>(*field->message_type(), std::move(spec.bodyRules));
            break;
        case Xmpp2PbBody::kOpaque:
            method.binaryData = field->message_type()->FindFieldByName("binary_data");
            if (!method.binaryData || method.binaryData->cpp_type() != FieldDescriptor::CPPTYPE_STRING ||
                method.binaryData->is_repeated()) {
                m_problems.push_back(where + ": no binary_data");
                return false;
            }
            break;
    }
    for (const Xml2PbElementReader* reader : {method.header.get(), method.body.get()}) {
        if (!reader) continue;
        for (const std::string& problem : reader->problems())
            m_problems.push_back(reader->root().full_name() + ": " + problem);
    }
    return true;
}

Xmpp2PbFamilyConverter::~Xmpp2PbFamilyConverter() = default;

int Xmpp2PbFamilyConverter::convert(int methodType, const IMPacketHeader& header, const char* body,
                                    int bodyLen, ZTIMProtocol& envelope, bool check) const {
    const auto index = static_cast<std::size_t>(methodType);
    const Method* method = methodType > 0 && index < m_methods.size() ? m_methods[index].get() : nullptr;
    if (!method) return kXmpp2PbUnknownName;

    int consumed = open_envelope(header, envelope, m_familyType);
    Message& family = *envelope.GetReflection()->MutableMessage(&envelope, m_familyField);
    family.GetReflection()->SetEnumValue(&family, m_methodTypeField, methodType);

    if (method->field) {
        if (const int rc = readMethod(*method, header, body, bodyLen, family, check, consumed)) return rc;
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

int Xmpp2PbFamilyConverter::readMethod(const Method& method, const IMPacketHeader& header, const char* body,
                                       int bodyLen, Message& family, bool check, int& consumed) {
    PbMessageSlot headerSlot(family, {method.field->name(), "header"});
    if (const int rc = method.header->readHeader(header, headerSlot, consumed)) return rc;
    if (method.body) {
        PbMessageSlot methodSlot(family, {method.field->name()});
        return method.body->readBody(body, bodyLen, methodSlot, check);
    }
    if (method.binaryData) {
        if (bodyLen < 0) return kXmpp2PbNegativeLength;
        Message& message = *family.GetReflection()->MutableMessage(&family, method.field);
        message.GetReflection()->SetString(
            &message, method.binaryData,
            bodyLen > 0 ? std::string(body, static_cast<std::size_t>(bodyLen)) : std::string());
    }
    return kXmpp2PbOk;
}

std::vector<std::string> Xmpp2PbFamilyConverter::problems() const {
    return m_problems;
}

std::vector<std::string> Xmpp2PbFamilyConverter::problemsOf(
    std::initializer_list<const Xmpp2PbFamilyConverter*> families) {
    std::vector<std::string> problems;
    for (const Xmpp2PbFamilyConverter* family : families)
        problems.insert(problems.end(), family->m_problems.begin(), family->m_problems.end());
    return problems;
}

Xml2PbNameMap xmpp2pb_enum_name_map(const google::protobuf::EnumDescriptor& type, char underscore) {
    Xml2PbNameMap names;
    for (int i = 0; i < type.value_count(); ++i) {
        const auto& value = *type.value(i);
        if (value.number() == 0) continue;
        std::string name = lower(value.name());
        std::replace(name.begin(), name.end(), '_', underscore);
        names.emplace(std::move(name), value.number());
    }
    return names;
}

}  // namespace kocore
