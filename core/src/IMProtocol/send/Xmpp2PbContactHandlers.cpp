// The contact family's text-to-envelope handlers.
//
// The query packs its lists into single attributes separated by ";": the
// field names, each looked up in the field-name map (an empty piece or an
// unknown name fails the packet, whatever the check flag), and the id, time
// stamp and zantoid lists, whose empty pieces are skipped; "phones" stays one
// text. The answer's records sit in "contact_set" list elements and carry a
// staff detail (the first only), resources and business items as children;
// the notice's single "contact" carries resources. The schema declares every
// record's fields in reading order, so the default mapping reads attributes
// and children interleaved exactly as the packets give them.
//
// The converter and the name map are built on first use (function-local
// statics: thread-safe, no start-up order) and only read afterwards.
#include "IMProtocol/send/Xmpp2PbContactHandlers.h"

#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;

const Xmpp2PbFamilyConverter& contactFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::CONTACT,
        {
            Spec::withBody(FamilyContact::QUERY_REQ,
                           {
                               Rule::named("query.fields", xmpp2pb_contact_field_type_map(), ';'),
                               Rule::list("query.id", ';'),
                               Rule::list("query.timestamp", ';'),
                               Rule::list("query.staff_timestamp", ';'),
                               Rule::list("query.zantoid", ';'),
                               Rule::list("query.item.timestamp", ';'),
                           }),
            Spec::withBody(FamilyContact::QUERY_ACK,
                           {Rule::wrapped("contact_set", "contact_set", "contact")}),
            Spec::withBody(FamilyContact::CONTACT_NOTIFY),
        });
    return family;
}

}  // namespace

const Xml2PbNameMap& xmpp2pb_contact_field_type_map() {
    static const Xml2PbNameMap names = xmpp2pb_enum_name_map(*FamilyContact::FieldType_descriptor());
    return names;
}

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_contact_query_R, contactFamily, FamilyContact::QUERY_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_contact_query_A, contactFamily, FamilyContact::QUERY_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_contact_contact_N, contactFamily, FamilyContact::CONTACT_NOTIFY)

std::vector<std::string> xmpp2pb_contact_reader_problems() {
    return contactFamily().problems();
}

}  // namespace kocore
