// The timestamp and user families' text-to-envelope handlers.
//
// Each handler is one row of the common shape (Xmpp2PbFamilyMethod): the
// header parameters go into the method message's Header by name, and an XML
// body is read by the default mapping of the method message's schema, which
// already names the elements and attributes the server expects. What departs
// from the default is listed with each reader: the user's account inside a
// "user" wrapper element for a setting, the get_data items inside "data"
// wrappers, and the name lists, whose every piece, empty ones included, must
// be a known name whatever the check flag.
//
// Readers and name maps are built on first use (function-local statics:
// thread-safe, no start-up order) and only read afterwards.
#include "IMProtocol/convert/Xmpp2PbUserHandlers.h"

#include "IMProtocol/convert/Xmpp2PbFamilyMethod.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Reader = Xml2PbElementReader;
using Body = Xmpp2PbBody;

KO_XMPP2PB_READER(timestampReqHeader, FamilyTimestamp::UserReq::Header, {})
KO_XMPP2PB_READER(timestampAckHeader, FamilyTimestamp::UserAck::Header, {})
KO_XMPP2PB_READER(timestampAckBody, FamilyTimestamp::UserAck, {Rule::ignored("header")})
KO_XMPP2PB_READER(queryReqHeader, FamilyUser::QueryReq::Header, {})
KO_XMPP2PB_READER(queryReqBody, FamilyUser::QueryReq,
                  {Rule::ignored("header"), Rule::named("query.fields", xmpp2pb_user_field_type_map())})
KO_XMPP2PB_READER(queryAckHeader, FamilyUser::QueryAck::Header, {})
KO_XMPP2PB_READER(queryAckBody, FamilyUser::QueryAck, {Rule::ignored("header")})
KO_XMPP2PB_READER(setReqHeader, FamilyUser::SetReq::Header, {})
KO_XMPP2PB_READER(setReqBody, FamilyUser::SetReq,
                  {Rule::ignored("header"), Rule::wrapped("user", "user", "account")})
KO_XMPP2PB_READER(setAckHeader, FamilyUser::SetAck::Header, {})
KO_XMPP2PB_READER(getDataReqHeader, FamilyUser::GetDataReq::Header, {})
KO_XMPP2PB_READER(getDataReqBody, FamilyUser::GetDataReq,
                  {Rule::ignored("header"), Rule::named("data.field", xmpp2pb_user_data_field_type_map())})
KO_XMPP2PB_READER(getDataAckHeader, FamilyUser::GetDataAck::Header, {})
KO_XMPP2PB_READER(getDataAckBody, FamilyUser::GetDataAck,
                  {Rule::ignored("header"), Rule::wrapped("data", "data", "field"),
                   Rule::named("data.name", xmpp2pb_user_data_field_type_map())})
KO_XMPP2PB_READER(batchNotifyHeader, FamilyUser::BatchNotify::Header, {})
KO_XMPP2PB_READER(batchReqHeader, FamilyUser::BatchReq::Header, {})

Xmpp2PbFamilyMethod timestampRow(FamilyTimestamp::MethodType type, const char* field, const Reader& header,
                                 const Reader* xml = nullptr) {
    return {ZTIMProtocol::TIMESTAMP,
            "family_timestamp",
            type,
            field,
            &header,
            xml ? Body::kXml : Body::kIgnored,
            xml};
}

Xmpp2PbFamilyMethod userRow(FamilyUser::MethodType type, const char* field, const Reader& header,
                            const Reader* xml = nullptr) {
    return {ZTIMProtocol::USER, "family_user", type, field, &header, xml ? Body::kXml : Body::kIgnored, xml};
}

Xmpp2PbFamilyMethod opaqueUserRow(FamilyUser::MethodType type, const char* field, const Reader& header) {
    return {ZTIMProtocol::USER, "family_user", type, field, &header, Body::kOpaque, nullptr};
}

}  // namespace

const Xml2PbNameMap& xmpp2pb_user_field_type_map() {
    static const Xml2PbNameMap names = xmpp2pb_enum_name_map(*FamilyUser::FieldType_descriptor());
    return names;
}

const Xml2PbNameMap& xmpp2pb_user_data_field_type_map() {
    static const Xml2PbNameMap names = xmpp2pb_enum_name_map(*FamilyUser::DataFieldType_descriptor(), '.');
    return names;
}

int xmpp2pb_timestamp_user_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check) {
    static const auto row = timestampRow(FamilyTimestamp::USER_REQ, "user_req", timestampReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_timestamp_user_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check) {
    static const auto row =
        timestampRow(FamilyTimestamp::USER_ACK, "user_ack", timestampAckHeader(), &timestampAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_query_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check) {
    static const auto row = userRow(FamilyUser::QUERY_REQ, "query_req", queryReqHeader(), &queryReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_query_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check) {
    static const auto row = userRow(FamilyUser::QUERY_ACK, "query_ack", queryAckHeader(), &queryAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_set_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                       bool check) {
    static const auto row = userRow(FamilyUser::SET_REQ, "set_req", setReqHeader(), &setReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_set_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                       bool check) {
    static const auto row = userRow(FamilyUser::SET_ACK, "set_ack", setAckHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_get_data_R(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check) {
    static const auto row =
        userRow(FamilyUser::GET_DATA_REQ, "get_data_req", getDataReqHeader(), &getDataReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_get_data_A(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check) {
    static const auto row =
        userRow(FamilyUser::GET_DATA_ACK, "get_data_ack", getDataAckHeader(), &getDataAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_batch_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check) {
    static const auto row = opaqueUserRow(FamilyUser::BATCH_NOTIFY, "batch_notify", batchNotifyHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_user_batch_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check) {
    static const auto row = opaqueUserRow(FamilyUser::BATCH_REQ, "batch_req", batchReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

std::vector<std::string> xmpp2pb_user_reader_problems() {
    return xmpp2pb_reader_problems({&timestampReqHeader(), &timestampAckHeader(), &timestampAckBody(),
                                    &queryReqHeader(), &queryReqBody(), &queryAckHeader(), &queryAckBody(),
                                    &setReqHeader(), &setReqBody(), &setAckHeader(), &getDataReqHeader(),
                                    &getDataReqBody(), &getDataAckHeader(), &getDataAckBody(),
                                    &batchNotifyHeader(), &batchReqHeader()});
}

}  // namespace kocore
