// ContactResponder: the loopback IM server's answers to the commands of
// profiles and presence ("contact"), the nudge ("cm") and the endpoint query
// ("kodns"). The verify challenge ("security") is the login responders'.
//
//   contact query 4.0    -> one <contact> per known id of "id", with the
//                           stored profile attributes ("imid" first)
//   contact query 3.0    -> <contact timestamp> with one <device> per
//                           logged-in connection of the user (platform 4)
//   contact queryonline  -> list = the logged-in users' ids, ","-separated
//   contact set          -> Code:200; the remark names of <contacts><contact
//                           imid biz_id biz_type biz_data/></contacts> are
//                           stored ("op_type" 1 add, 2 delete, 3 modify) and
//                           "set_notify" with the same op_type and entries
//                           (root "uid" the setter) goes to every connection
//                           of the setter; 400 for another op_type or a body
//                           that does not read, 403 before a login
//   cm blk               -> Code:200; the same headers as a "blk" notice to "to"
//   kodns query_endpoints_testtasks -> the endpoint body the test set
//
// pushEndpointRefresh() and pushEndpointTests() push "kodns"
// "refresh_notify" (no body) and "test_notify" (the test tasks' JSON) to
// every logged-in connection.
//
// changeProfile() pushes "contact" "notify" (imid and the changed
// attributes) to every logged-in connection; announceDevices() pushes
// "multi_client_notify" with the user's connections to that user. Once
// installed, every login and every leaving (logout or closed connection)
// pushes "multi_client_notify" to the user's other connections by itself.
//
// Thread affinity: every member is safe from any thread; the installed
// responders run on the connections' strands.
#pragma once

#include "ServerPackets.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ko::imserver {

class ImServer;

class ContactResponder {
public:
    void setProfile(const std::string& uid, ServerPackets::Attributes attributes);
    // The text answered to "query_endpoints_testtasks" (Base64 of gzip of JSON).
    void setEndpointBody(std::string body);
    // Stores the changes and pushes "notify" to every logged-in connection.
    void changeProfile(ImServer& server, const std::string& uid, const ServerPackets::Attributes& changes);
    // Pushes the user's signed-in devices to all of the user's connections.
    void announceDevices(ImServer& server, const std::string& uid);

    // Each returns how many connections were asked.
    int pushEndpointRefresh(ImServer& server);
    int pushEndpointTests(ImServer& server, const std::string& tasksJson);
    // The "kodns" notice those push.
    static std::string endpointNotice(const std::string& method, const std::string& body = {});

    // The remark names `uid` has set: imid -> (attribute name -> value).
    std::map<std::string, std::map<std::string, std::string>> remarksOf(const std::string& uid) const;

    static void install(ImServer& server, std::shared_ptr<ContactResponder> responder);

private:
    std::string devicesElement(ImServer& server, const std::string& uid, const char* name) const;
    std::optional<std::string> answerContact(ImServer& server, const ServerRequest& request);
    std::string answerSet(ImServer& server, int connection, const ServerRequest& request);

    mutable std::mutex m_lock;  // guards the members below
    std::map<std::string, ServerPackets::Attributes> m_profiles;
    std::string m_endpointBody;
    // setter -> imid -> the entry's attributes
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> m_remarks;
};

}  // namespace ko::imserver
