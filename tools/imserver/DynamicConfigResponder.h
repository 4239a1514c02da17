// DynamicConfigResponder: the loopback IM server's answer to the client's
// request for its dynamic configuration ("config" "get_dynamic_config"). A
// request that came as a protocol-buffer envelope (conversion on) is answered
// with an envelope: the request's sequence number and version, the scripted
// code, the tag and settings. A text request is answered as text: code,
// "ctag" and the scripted body, sent as it stands (partial sections, or a
// malformed body on request).
//
//   server.setFallbackResponder(dynamicConfigResponder("v2", config));
//   auto script = std::make_shared<DynamicConfigScript>();
//   server.setResponder("config", dynamicConfigResponder(script));
#pragma once

#include "ImServer.h"

#include "ztim.pb.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ko::imserver {

// What the responder answers next; safe to change from any thread between requests.
struct DynamicConfigAnswer {
    int code = 200;
    std::string ctag;  // empty: the answer carries no tag
    // The body of a text answer; empty: none.
    std::string textBody = "<config/>";
    // The settings of an envelope answer.
    FamilyConfig::GetDynamicConfigAck::Config config;
};

class DynamicConfigScript {
public:
    void set(DynamicConfigAnswer answer);
    DynamicConfigAnswer answer() const;
    // The tag each request carried, in arrival order ("" for none).
    std::vector<std::string> requestTags() const;
    void recordRequest(std::string tag);

private:
    mutable std::mutex m_lock;  // guards the members below
    DynamicConfigAnswer m_answer;
    std::vector<std::string> m_requestTags;
};

// Answers a request that arrives as an envelope (family CONFIG, method
// GET_DYNAMIC_CONFIG_REQ) or as the text packet "config" R with the method
// "get_dynamic_config"; every other frame goes unanswered, so it serves as a
// fallback beside the word responders. Runs on the server's I/O thread.
ImServer::Responder dynamicConfigResponder(std::shared_ptr<DynamicConfigScript> script);
// The same with a fixed tag and settings (text answers carry no body).
ImServer::Responder dynamicConfigResponder(std::string ctag,
                                           FamilyConfig::GetDynamicConfigAck::Config config);

}  // namespace ko::imserver
