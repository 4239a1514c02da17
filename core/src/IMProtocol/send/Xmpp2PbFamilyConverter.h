// The four steps every text-to-envelope handler of a family takes, with the
// family and the method as data: the common opening (family type, sequence,
// version, retry parameters, the family message and its method type), the
// header parameters into the method message's Header, the body (not read, an
// XML document, or opaque bytes) into the method message, the header check.
// A family's handlers then differ only in the method they name and in the
// departures of their packets from the default element mapping
// (Xml2PbElementReader). Also the builder of the families' name maps.
//
// The family message is the envelope field of family type k (number k + 3);
// the method message is the family field of method type m (number m + 1);
// its Header is its field "header". All are found through the descriptors
// once, when the converter is built.
//
// Thread affinity: none; built once per family and only read afterwards, so any
// number of threads may convert at once.
#pragma once

#include "IMProtocol/send/Xml2PbElementReader.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class ZTIMProtocol;

namespace google::protobuf {
class Descriptor;
class EnumDescriptor;
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace kocore {

class IMPacketHeader;

// What a method does with the packet body.
enum class Xmpp2PbBody {
    kIgnored,  // never looked at, whatever it holds (a negative length included)
    kXml,      // one XML document: its top-level elements fill the method message
    kOpaque,   // copied whole into the method message's `binary_data`
};

// One method of a family: its method type and how its packets are read.
struct Xmpp2PbMethodSpec {
    int methodType = 0;
    Xmpp2PbBody body = Xmpp2PbBody::kIgnored;
    // False for a method that sets its method type alone: no method message,
    // not even an empty Header, and the body never looked at.
    bool hasMessage = true;
    // Rules below the method message for the body; its "header" field is
    // never read from the body.
    std::vector<Xml2PbFieldRule> bodyRules;
    // Rules below the method's Header for the header parameters.
    std::vector<Xml2PbFieldRule> headerRules;

    // Header parameters only: the body is never looked at, whatever it holds
    // (a negative length included).
    static Xmpp2PbMethodSpec headerOnly(int methodType, std::vector<Xml2PbFieldRule> headerRules = {});
    // Header parameters, then the body's top-level elements.
    static Xmpp2PbMethodSpec withBody(int methodType, std::vector<Xml2PbFieldRule> bodyRules = {},
                                      std::vector<Xml2PbFieldRule> headerRules = {});
    // Header parameters, then the body's bytes as they are (zero bytes
    // included) into `binary_data`: the method message is created even for an
    // empty body; a negative length fails with kXmpp2PbNegativeLength.
    static Xmpp2PbMethodSpec opaque(int methodType, std::vector<Xml2PbFieldRule> headerRules = {});
    // The method type alone.
    static Xmpp2PbMethodSpec typeOnly(int methodType);
};

// Built once per family and only read afterwards: one converter serves any
// number of threads at once.
class Xmpp2PbFamilyConverter {
public:
    // `familyType` is a ZTIMProtocol::FamilyType value; `methods` the family's
    // methods that have handlers.
    Xmpp2PbFamilyConverter(int familyType, std::vector<Xmpp2PbMethodSpec> methods);
    ~Xmpp2PbFamilyConverter();
    Xmpp2PbFamilyConverter(const Xmpp2PbFamilyConverter&) = delete;
    Xmpp2PbFamilyConverter& operator=(const Xmpp2PbFamilyConverter&) = delete;

    // Converts one packet of `methodType` into `envelope` (empty on entry):
    // the handler contract, 0 or the first failure's Xmpp2PbResult. A method
    // the converter was not built with fills nothing and gives kXmpp2PbUnknownName.
    int convert(int methodType, const IMPacketHeader& header, const char* body, int bodyLen,
                ZTIMProtocol& envelope, bool check) const;

    // Rules that name no field, fields the readers cannot fill, and method or
    // family numbers that the schema does not hold; empty for well-formed tables.
    std::vector<std::string> problems() const;
    // The problems of several converters, in order.
    static std::vector<std::string> problemsOf(std::initializer_list<const Xmpp2PbFamilyConverter*> families);

    struct Method;

private:
    // Finds the method message, its Header and the body's target, and builds
    // the readers; false (with a problem recorded) when the schema lacks them.
    bool resolveMessage(Method& method, const google::protobuf::Descriptor& familyMessage,
                        Xmpp2PbMethodSpec& spec, const std::string& where);
    // The header parameters and the body into the method message.
    static int readMethod(const Method& method, const IMPacketHeader& header, const char* body, int bodyLen,
                          google::protobuf::Message& family, bool check, int& consumed);

    int m_familyType;
    const google::protobuf::FieldDescriptor* m_familyField = nullptr;      // in the envelope
    const google::protobuf::FieldDescriptor* m_methodTypeField = nullptr;  // in the family message
    std::vector<std::unique_ptr<Method>> m_methods;  // indexed by method type; null where none
    std::vector<std::string> m_problems;
};

// Defines the handler `name` as method `method` of the converter that
// `family()` returns: the handler table's signature, nothing else.
#define KO_XMPP2PB_FAMILY_HANDLER(name, family, method)                                           \
    int name(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope, \
             bool check) {                                                                        \
        return family().convert(method, header, body, bodyLen, envelope, check);                  \
    }

// A name map over the values of an enumeration other than 0: each value's
// name in lower case, with every "_" replaced by `underscore`.
Xml2PbNameMap xmpp2pb_enum_name_map(const google::protobuf::EnumDescriptor& type, char underscore = '_');

}  // namespace kocore
