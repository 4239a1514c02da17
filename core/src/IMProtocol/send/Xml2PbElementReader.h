// Xml2PbElementReader: fills a protocol-buffer message from an XML element of
// a packet body, or from the header parameters of a text packet, driven by
// the message's generated descriptor and a small table of departures from the
// default mapping. The converters' handlers are written as one reader per
// message they fill plus the steps their packets add around it.
//
// Default mapping. The fields of a message are visited in declaration order,
// which is the reading order of the converters' tables, so attributes and
// child elements interleave as the fields do:
//  - A scalar field is filled from the attribute (or header parameter) of the
//    same name when it is present, also with an empty text, converted by the
//    field's type: uint32 and fixed32 by string_to_value<uint32_t>, uint64 and
//    fixed64 by string_to_value<uint64_t>, int32, sint32 and sfixed32 by
//    string_to_value<int32_t>, bool by string_to_bool, an enumeration by its
//    number, string and bytes unchanged (NUL bytes from character references
//    included). A repeated scalar field splits the text at "," and skips empty
//    pieces. Fields of other scalar types (64-bit signed, floating point) are
//    not read and are listed by problems().
//  - A singular message field is filled from the first child element of the
//    same name, which creates the sub-message (present even when the element
//    is empty); a repeated one from every child element of that name, one
//    entry each, in document order. The sub-message is read the same way.
//  - A position field, one named x_index beside a field x, is not read: only a
//    positionsOf() rule fills position fields.
//
// Counting and the check. Each attribute read counts once for its element,
// each child element read (or wrapper, see wrapped()) once for its parent.
// With the check flag, every element read is checked as soon as its own
// attributes and children are done, so a child before its parent and siblings
// in reading order: its child elements of any name must number exactly the
// children read (else kXmpp2PbChildCheck), then its attributes the attributes
// read (else kXmpp2PbAttributeCheck). The first failure ends the reading; the
// message keeps what was filled up to then. A name missing from a name map
// gives kXmpp2PbUnknownName whatever the check flag.
//
// A reader is built once (its plan is computed from the descriptors then) and
// afterwards only read: one reader may serve any number of threads at once.
//
// Thread affinity: none; immutable once built, one reader serves any number of
// threads at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;
class TiXmlNode;

namespace google::protobuf {
class Descriptor;
class Message;
}  // namespace google::protobuf

namespace kocore {

class IMPacketHeader;
class PbMessageSlot;

// Names to enumeration (or integer) values; looked up exactly, case included.
using Xml2PbNameMap = std::map<std::string, int, std::less<>>;

// Turns an attribute's text into the text to store (string and bytes fields).
using Xml2PbTextTransform = std::string (*)(const std::string& text);

// One departure from the default mapping, for the field at `path`: field names
// below the reader's root joined by "." ("msg.text.apns"). Build rules with the
// factories; each names one field, and a later rule for the same path replaces
// an earlier one.
struct Xml2PbFieldRule {
    std::string path;
    std::string xmlName;  // attribute, parameter or (item) element name; empty: the field's name
    std::string wrapper;  // wrapped(): name of the wrapper elements
    char separator = ',';
    bool keepEmpty = false;
    bool ignore = false;
    bool store = true;
    bool positions = false;
    bool content = false;
    bool unsignedBits = false;
    const Xml2PbNameMap* names = nullptr;
    Xml2PbTextTransform transform = nullptr;

    // The field is not read at all; its attribute or element counts as unknown.
    static Xml2PbFieldRule ignored(std::string path);
    // The attribute or parameter is accepted and counted, its value dropped.
    static Xml2PbFieldRule countedOnly(std::string path);
    // The field is read from the attribute, parameter or element `xmlName`.
    static Xml2PbFieldRule renamed(std::string path, std::string xmlName);
    // A repeated scalar field: the text split at every `separator` (adjacent
    // separators not merged); empty pieces skipped unless `keepEmpty`.
    static Xml2PbFieldRule list(std::string path, char separator, bool keepEmpty = false);
    // An enumeration or integer field (or a repeated one) whose text holds
    // names: each is looked up in `names`. A repeated field splits the text at
    // `separator` and looks up every piece, empty ones included; a name the
    // map does not hold gives kXmpp2PbUnknownName.
    static Xml2PbFieldRule named(std::string path, const Xml2PbNameMap& names, char separator = ';');
    // A signed 32-bit field (int32, sint32, sfixed32, or a repeated one) read
    // as unsigned 32-bit decimal, its 32 bits stored as the signed value:
    // "4294967295" gives -1, where the default reading would stop at the
    // largest int32.
    static Xml2PbFieldRule unsigned32(std::string path);
    // A string or bytes field stores transform(text) instead of the text.
    static Xml2PbFieldRule transformed(std::string path, Xml2PbTextTransform transform);
    // A message field whose elements, named `item`, sit inside wrapper elements
    // named `wrapper` instead of directly in the parent. For a repeated field
    // the items of every wrapper are appended to the one field in document
    // order (the list flattens); for a singular field the first item of the
    // first wrapper fills it. Each wrapper counts as one child of the parent
    // and is checked itself: its child elements must be the items read, and it
    // carries no attribute. A wrapper creates nothing; the first item does.
    static Xml2PbFieldRule wrapped(std::string path, std::string wrapper, std::string item);
    // A scalar (or repeated scalar, split at `separator`) field filled from
    // the element's content instead of an attribute: the value of its first
    // child node that is text or an element (comments and other nodes are
    // passed over), when it has one. The content is not an attribute and
    // counts for no check.
    static Xml2PbFieldRule fromContent(std::string path, char separator = ',');
    // The message at `path` ("" for the root) fills its position fields: each
    // child element read for a field x appends (repeated) or sets (singular)
    // its 0-based place among all child elements of the parent in x_index.
    static Xml2PbFieldRule positionsOf(std::string path);
};

// Immutable once built: one reader serves any number of threads at once.
class Xml2PbElementReader {
public:
    // A reader for messages of type `root` (a generated type's descriptor,
    // which lives as long as the program).
    explicit Xml2PbElementReader(const google::protobuf::Descriptor& root,
                                 std::vector<Xml2PbFieldRule> rules = {});
    ~Xml2PbElementReader();
    Xml2PbElementReader(const Xml2PbElementReader&) = delete;
    Xml2PbElementReader& operator=(const Xml2PbElementReader&) = delete;

    const google::protobuf::Descriptor& root() const;
    // Rules whose path names no field, and fields of unsupported types; empty
    // for a well-formed table (the handlers' tests assert it).
    const std::vector<std::string>& problems() const;

    // Reads `element` into `message` (of the root type): its attributes and
    // child elements, then, with `check`, the element check of `element`.
    // Returns 0, kXmpp2PbUnknownName, kXmpp2PbChildCheck or kXmpp2PbAttributeCheck.
    int readElement(const TiXmlElement& element, google::protobuf::Message& message, bool check) const;

    // Reads the child elements of `parent` (a document's top level, or an
    // element whose own attributes and check the caller handles) into the
    // message of `slot`, created when the first element is read. Attributes
    // are not read and `parent` is not checked; other element names are
    // ignored. Same results as readElement.
    int readChildren(const TiXmlNode& parent, PbMessageSlot& slot, bool check) const;

    // readChildren over the body of a packet: bodyLen bytes from `body`,
    // ending early at a NUL byte, parsed as one XML document. 0 also for a
    // body of length 0 (nothing read); -1 for a negative length; -7 when the
    // body is not well-formed XML; otherwise what readChildren gives.
    int readBody(const char* body, int bodyLen, PbMessageSlot& slot, bool check) const;

    // Reads the scalar fields of the root from the header parameters of the
    // same (or the renamed) lower-case names into the message of `slot`, which
    // is created only when a value is stored (a list without a piece to store,
    // or a countedOnly() parameter, creates nothing). Adds one to `consumed`
    // for each parameter present. Message fields are not read. Returns 0 or
    // kXmpp2PbUnknownName.
    int readHeader(const IMPacketHeader& header, PbMessageSlot& slot, int& consumed) const;

    // The reading plan, one node per message type reached; defined in the source.
    struct Node;

private:
    std::unique_ptr<Node> m_plan;
    std::vector<std::string> m_problems;
};

}  // namespace kocore
