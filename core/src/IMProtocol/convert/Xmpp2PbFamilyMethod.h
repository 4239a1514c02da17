// The shape most text-to-envelope handlers share, as data: the common opening
// for a family, the method type, the header parameters into the method
// message's Header, the body (not read, an XML document, or opaque bytes) and
// the header check. A handler is then one row naming its method and readers.
// Also the builder of the families' name maps. Stateless; safe from any thread.
#pragma once

#include "IMProtocol/convert/Xml2PbElementReader.h"

#include <initializer_list>
#include <string>
#include <vector>

class ZTIMProtocol;

namespace google::protobuf {
class EnumDescriptor;
}

namespace kocore {

class IMPacketHeader;

// What a handler does with the packet body.
enum class Xmpp2PbBody {
    kIgnored,  // never looked at, whatever its length
    kXml,      // one XML document read by the row's body reader
    kOpaque,   // copied whole into the method message's `binary_data`
};

// One handler's row. The method message and its Header come into being with
// the first value stored in them; an opaque body always creates the method
// message, even when empty.
struct Xmpp2PbFamilyMethod {
    int familyType;                     // a ZTIMProtocol::FamilyType value
    const char* familyField;            // the family message's field in the envelope
    int methodType;                     // the family's MethodType value
    const char* methodField;            // the method message's field in the family message (null:
                                        // none, for a row that reads neither header nor body)
    const Xml2PbElementReader* header;  // rooted at the method message's Header; null: none read
    Xmpp2PbBody body = Xmpp2PbBody::kIgnored;
    const Xml2PbElementReader* xml = nullptr;  // kXml: rooted at the method message
};

// Runs the row on one packet: the common opening, `method_type`, the header
// parameters, the body, then (with `check`) the header check. Returns 0 or the
// first failure: -1 negative body length (XML and opaque bodies), -2 unknown
// name, -3 header check, -4 or -5 element check, -7 malformed XML.
int xmpp2pb_convert_family_method(const Xmpp2PbFamilyMethod& method, const IMPacketHeader& header,
                                  const char* body, int bodyLen, ZTIMProtocol& envelope, bool check);

// A name map over the values of an enumeration other than 0: each value's
// name in lower case, with every "_" replaced by `underscore`.
Xml2PbNameMap xmpp2pb_enum_name_map(const google::protobuf::EnumDescriptor& type, char underscore = '_');

// Defines `const Xml2PbElementReader& name()`: the reader of the generated
// message type `type` with the rules that follow, built on first use (a
// function-local static: thread-safe, no start-up order), then only read.
#define KO_XMPP2PB_READER(name, type, ...)                                                   \
    const ::kocore::Xml2PbElementReader& name() {                                            \
        static const ::kocore::Xml2PbElementReader reader(*type::descriptor(), __VA_ARGS__); \
        return reader;                                                                       \
    }

// Problems of several readers, each line prefixed with its root type's name.
std::vector<std::string> xmpp2pb_reader_problems(std::initializer_list<const Xml2PbElementReader*> readers);

}  // namespace kocore
