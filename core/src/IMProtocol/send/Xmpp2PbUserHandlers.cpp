// The timestamp and user families' text-to-envelope handlers.
//
// Each handler is a method of its family's converter: the header parameters
// go into the method message's Header by name, and an XML body is read by the
// default mapping of the method message's schema, which already names the
// elements and attributes the server expects; the batch bodies are copied
// whole into `binary_data`. What departs from the default is listed with each
// method: the user's account inside a
// "user" wrapper element for a setting, the get_data items inside "data"
// wrappers, and the name lists, whose every piece, empty ones included, must
// be a known name whatever the check flag.
//
// The converters and name maps are built on first use (function-local
// statics: thread-safe, no start-up order) and only read afterwards.
#include "IMProtocol/send/Xmpp2PbUserHandlers.h"

#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;

const Xmpp2PbFamilyConverter& timestampFamily() {
    static const Xmpp2PbFamilyConverter family(ZTIMProtocol::TIMESTAMP,
                                               {
                                                   Spec::headerOnly(FamilyTimestamp::USER_REQ),
                                                   Spec::withBody(FamilyTimestamp::USER_ACK),
                                               });
    return family;
}

const Xmpp2PbFamilyConverter& userFamily() {
    using U = FamilyUser;
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::USER,
        {
            Spec::withBody(U::QUERY_REQ, {Rule::named("query.fields", xmpp2pb_user_field_type_map())}),
            Spec::withBody(U::QUERY_ACK),
            Spec::withBody(U::SET_REQ, {Rule::wrapped("user", "user", "account")}),
            Spec::headerOnly(U::SET_ACK),
            Spec::withBody(U::GET_DATA_REQ, {Rule::named("data.field", xmpp2pb_user_data_field_type_map())}),
            Spec::withBody(U::GET_DATA_ACK, {Rule::wrapped("data", "data", "field"),
                                             Rule::named("data.name", xmpp2pb_user_data_field_type_map())}),
            Spec::opaque(U::BATCH_NOTIFY),
            Spec::opaque(U::BATCH_REQ),
        });
    return family;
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

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_timestamp_user_R, timestampFamily, FamilyTimestamp::USER_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_timestamp_user_A, timestampFamily, FamilyTimestamp::USER_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_query_R, userFamily, FamilyUser::QUERY_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_query_A, userFamily, FamilyUser::QUERY_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_set_R, userFamily, FamilyUser::SET_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_set_A, userFamily, FamilyUser::SET_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_get_data_R, userFamily, FamilyUser::GET_DATA_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_get_data_A, userFamily, FamilyUser::GET_DATA_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_batch_N, userFamily, FamilyUser::BATCH_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_user_batch_R, userFamily, FamilyUser::BATCH_REQ)

std::vector<std::string> xmpp2pb_user_reader_problems() {
    return Xmpp2PbFamilyConverter::problemsOf({&timestampFamily(), &userFamily()});
}

}  // namespace kocore
