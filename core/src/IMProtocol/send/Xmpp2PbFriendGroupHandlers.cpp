// The friend and group families' text-to-envelope handlers.
//
// Each handler is a method of its family's converter: the requests and the
// contact-type answer read header parameters only; the list answers read
// their records from list elements ("friend_set" around "friend",
// "group_set" around "group"), whose items of every list append to one
// repeated field; the group details read the first "group" element, whose
// "manager_set" children hold the managers, flattened into the group's one
// manager list; the scheme answer reads the first "msg_scheme". Everything
// else is the default mapping: attributes and parameters by their field's
// name and type, in the schema's field order.
//
// The converters are built on first use (function-local statics: thread-safe,
// no start-up order) and only read afterwards.
#include "IMProtocol/send/Xmpp2PbFriendGroupHandlers.h"

#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;

const Xmpp2PbFamilyConverter& friendFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::FRIEND, {
                                  Spec::headerOnly(FamilyFriend::GET_MULTI_FRIEND_REQ),
                                  Spec::withBody(FamilyFriend::GET_MULTI_FRIEND_ACK,
                                                 {Rule::wrapped("friend_set", "friend_set", "friend")}),
                                  Spec::headerOnly(FamilyFriend::GET_FRIEND_REQ),
                                  Spec::withBody(FamilyFriend::GET_FRIEND_ACK,
                                                 {Rule::wrapped("friend_set", "friend_set", "friend")}),
                                  Spec::headerOnly(FamilyFriend::Q_TYPE_REQ),
                                  Spec::headerOnly(FamilyFriend::Q_TYPE_ACK),
                              });
    return family;
}

const Xmpp2PbFamilyConverter& groupFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::GROUP,
        {
            Spec::headerOnly(FamilyGroup::GET_LIST_REQ),
            Spec::withBody(FamilyGroup::GET_LIST_ACK, {Rule::wrapped("group_set", "group_set", "group")}),
            Spec::headerOnly(FamilyGroup::GET_REQ),
            Spec::withBody(FamilyGroup::GET_ACK,
                           {Rule::wrapped("group.manager_set", "manager_set", "manager")}),
            Spec::headerOnly(FamilyGroup::GET_MSG_SCHEME_REQ),
            Spec::withBody(FamilyGroup::GET_MSG_SCHEME_ACK),
        });
    return family;
}

}  // namespace

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_get_multi_friend_R, friendFamily, FamilyFriend::GET_MULTI_FRIEND_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_get_multi_friend_A, friendFamily, FamilyFriend::GET_MULTI_FRIEND_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_get_friend_R, friendFamily, FamilyFriend::GET_FRIEND_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_get_friend_A, friendFamily, FamilyFriend::GET_FRIEND_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_q_type_R, friendFamily, FamilyFriend::Q_TYPE_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_friend_q_type_A, friendFamily, FamilyFriend::Q_TYPE_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_list_R, groupFamily, FamilyGroup::GET_LIST_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_list_A, groupFamily, FamilyGroup::GET_LIST_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_R, groupFamily, FamilyGroup::GET_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_A, groupFamily, FamilyGroup::GET_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_msg_scheme_R, groupFamily, FamilyGroup::GET_MSG_SCHEME_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_group_get_msg_scheme_A, groupFamily, FamilyGroup::GET_MSG_SCHEME_ACK)

std::vector<std::string> xmpp2pb_friend_group_reader_problems() {
    return Xmpp2PbFamilyConverter::problemsOf({&friendFamily(), &groupFamily()});
}

}  // namespace kocore
