// FileResponder: the loopback IM server's answers to the "file" command, the
// signalling of a direct file transfer between two users.
//
//   send      -> Code:200 to the sender; "send_notify" to the user in "to"
//   send_ack  -> Code:200; "send_ack_notify" (with "type") to the user in "to"
//   cancel    -> Code:200; "cancel_notify" (with "fid") to the user in "to"
//
// A notice carries the request's "from" and "to" headers and its body; it
// goes to every logged-in connection of the receiver (none: nothing is
// pushed, the sender still gets its 200). Other methods get Code:400.
// Every request is recorded.
//
// Thread affinity: every member is safe from any thread; the installed
// responder runs on the connection's strand.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko::imserver {

class ImServer;

class FileResponder {
public:
    struct Outcome {
        std::string answer;
        std::string receiver;               // the uid in "to"
        std::optional<std::string> notice;  // for the receiver's connections
    };
    // The answer and notice for one request; nothing for another command or
    // an unreadable packet.
    std::optional<Outcome> answer(std::string_view packet);
    // The methods received, in order.
    std::vector<std::string> methods() const;

    static void install(ImServer& server, std::shared_ptr<FileResponder> responder);

private:
    mutable std::mutex m_lock;  // guards the member below
    std::vector<std::string> m_methods;
};

}  // namespace ko::imserver
