// Timestamp and user families. Parameters and attributes are the present
// fields under their schema names (see Pb2XmppFieldWriter); the account
// records of the query answer and the set request number their fields
// differently from the FieldType enumeration, and the attributes follow the
// records' own names. Lists of enumeration values become names through the
// family's name table; a value without a name (only 0 can reach here, since
// parsing sets unknown values aside) stops the handler with -2 after the
// header parameters and before any body, and the packet is dropped.
#include "IMProtocol/receive/Pb2XmppUserHandlers.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppFieldWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <vector>

namespace kocore {
namespace {

using namespace pb2xmpp_rowtypes;

template <typename Source>
void openUser(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
              IMPacketHeader& header) {
    open_header(envelope, header, "user", kind, method);
    write_field_params(source.header(), header);
}

// The names of a repeated enumeration field joined by ";" into `out`.
template <typename Values>
int joinNames(const Values& values, const Pb2XmppNameTable& table, std::string& out) {
    const std::vector<int> numbers(values.begin(), values.end());
    return join_field_names(numbers, table, out);
}

// One top-level element: an empty `name` element carrying a joined list of
// enumeration names as attribute `attribute` when the list is not empty.
template <typename Values>
int writeNamedList(const char* name, const char* attribute, const Values& values,
                   const Pb2XmppNameTable& table, IMPacketHeader& header, std::string& body) {
    TiXmlElement root(name);
    if (!values.empty()) {
        std::string names;
        if (const int r = joinNames(values, table, names); r != kPb2XmppOk) return r;
        root.SetAttribute(attribute, names);
    }
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

template <typename Source>
void writeBinary(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                 IMPacketHeader& header, std::string& body) {
    openUser(envelope, source, kind, method, header);
    body = source.binary_data();
    set_binary_body_params(header, body);
}

}  // namespace

int pb2xmpp_timestamp_user_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    open_header(envelope, header, "timestamp", kR, "user");
    write_field_params(envelope.family_timestamp().user_req().header(), header);
    return kPb2XmppOk;
}

int pb2xmpp_timestamp_user_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyTimestamp::UserAck& source = envelope.family_timestamp().user_ack();
    open_header(envelope, header, "timestamp", kA, "user");
    write_field_params(source.header(), header);
    if (!source.has_timestamp()) return kPb2XmppOk;
    TiXmlElement root("timestamp");
    write_field_attributes(source.timestamp(), root);
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

int pb2xmpp_user_query_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyUser::QueryReq& source = envelope.family_user().query_req();
    openUser(envelope, source, kR, "query", header);
    if (!source.has_query()) return kPb2XmppOk;
    return writeNamedList("query", "fields", source.query().fields(), pb2xmpp_user_field_type_map, header,
                          body);
}

int pb2xmpp_user_query_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyUser::QueryAck& source = envelope.family_user().query_ack();
    openUser(envelope, source, kA, "query", header);
    if (!source.has_user()) return kPb2XmppOk;
    TiXmlElement root("user");
    write_field_attributes(source.user(), root);
    if (source.user().has_account()) {
        auto* account = new TiXmlElement("account");
        write_field_attributes(source.user().account(), *account);
        root.LinkEndChild(account);
    }
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

int pb2xmpp_user_set_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyUser::SetReq& source = envelope.family_user().set_req();
    openUser(envelope, source, kR, "set", header);
    TiXmlElement root("user");  // always, also without an account
    if (source.has_user()) {
        auto* account = new TiXmlElement("account");
        write_field_attributes(source.user(), *account);
        root.LinkEndChild(account);
    }
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

int pb2xmpp_user_set_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openUser(envelope, envelope.family_user().set_ack(), kA, "set", header);
    return kPb2XmppOk;
}

int pb2xmpp_user_get_data_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyUser::GetDataReq& source = envelope.family_user().get_data_req();
    openUser(envelope, source, kR, "get_data", header);
    if (!source.has_data()) return kPb2XmppOk;
    return writeNamedList("data", "field", source.data().field(), pb2xmpp_user_data_field_type_map, header,
                          body);
}

int pb2xmpp_user_get_data_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyUser::GetDataAck& source = envelope.family_user().get_data_ack();
    openUser(envelope, source, kA, "get_data", header);
    TiXmlElement root("data");  // always, also without entries
    for (const FamilyUser::GetDataAck::Field& entry : source.data()) {
        auto* field = new TiXmlElement("field");
        root.LinkEndChild(field);
        if (entry.has_name()) {
            const char* name = pb2xmpp_user_data_field_type_map.find(entry.name());
            if (!name) return kPb2XmppUnknownName;
            field->SetAttribute("name", name);
        }
        if (entry.has_value()) field->SetAttribute("value", entry.value());
        if (entry.has_result()) field->SetAttribute("result", entry.result());
    }
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

int pb2xmpp_user_batch_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    writeBinary(envelope, envelope.family_user().batch_notify(), kN, "batch_notify", header, body);
    return kPb2XmppOk;
}

int pb2xmpp_user_batch_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    writeBinary(envelope, envelope.family_user().batch_req(), kR, "batch_request", header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
