// ContactResponder: the loopback IM server's answers to the commands of
// profiles and presence ("contact"), the nudge ("cm") and the endpoint query
// ("kodns"). The verify challenge ("security") is the login responders'.
//
//   contact query 4.0    -> one <contact> per known id of "id", with the
//                           stored profile attributes ("imid" first)
//   contact query 3.0    -> <contact timestamp> with one <device> per
//                           logged-in connection of the user (platform 4)
//   contact queryonline  -> list = the logged-in users' ids, ","-separated
//   cm blk               -> Code:200; the same headers as a "blk" notice to "to"
//   kodns query_endpoints_testtasks -> the endpoint body the test set
//
// changeProfile() pushes "contact" "notify" (imid and the changed
// attributes) to every logged-in connection; announceDevices() pushes
// "multi_client_notify" with the user's connections to that user.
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

    static void install(ImServer& server, std::shared_ptr<ContactResponder> responder);

private:
    std::string devicesElement(ImServer& server, const std::string& uid, const char* name) const;
    std::optional<std::string> answerContact(ImServer& server, const ServerRequest& request);

    mutable std::mutex m_lock;  // guards the members below
    std::map<std::string, ServerPackets::Attributes> m_profiles;
    std::string m_endpointBody;
};

}  // namespace ko::imserver
