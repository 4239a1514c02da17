// ko::ProcessMsgPortCon: sends log lines in real time to a log viewer in
// another process.
//
// The port is a Unix datagram socket named "com.macko.log" inside a private
// folder: "$XDG_RUNTIME_DIR/ZantoMacKo", or, when that variable is unset,
// "<application data>/RealTimeLog". The folder is created with mode 0700 and
// used only while it is a real folder (not a link) owned by this user with no
// access for group or others, since every log line goes to whoever serves the
// socket. Each message is one datagram: the message id as 4 bytes
// little-endian (signed), then the text's UTF-8 bytes, no terminating zero.
//
// The socket is connected on first use and kept; when the listener has gone
// away it is dropped and connected again once. A send that cannot be delivered
// within one second (nobody listens, the listener's queue stays full) answers
// false; the logger ignores it, so logging never waits longer than that.
//
// This class never logs while sending: the logger calls it for every line,
// and a line about a failed send would come straight back here. The one
// exception is an unusable folder, reported once per instance, with a guard
// against coming back in from that report.
//
// Thread affinity: every member is safe from any thread; finding, checking,
// replacing and using the socket happen under the instance's lock.
#pragma once

#include "Biz/interfaces/IProcessMsgPortCon.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace ko {

class ProcessMsgPortCon : public IProcessMsgPortCon {
public:
    static constexpr const char* kPortName = "com.macko.log";
    static constexpr const char* kRuntimeEnv = "XDG_RUNTIME_DIR";
    static constexpr const char* kRuntimeFolderName = "ZantoMacKo";
    static constexpr const char* kFallbackFolderName = "RealTimeLog";
    static constexpr std::chrono::milliseconds kSendTimeout{1000};
    static constexpr std::size_t kHeaderSize = 4;

    // The instance the logger uses, created on first use, kept for the process.
    static ProcessMsgPortCon& sharedInstance();

    ProcessMsgPortCon() = default;
    ~ProcessMsgPortCon();
    ProcessMsgPortCon(const ProcessMsgPortCon&) = delete;
    ProcessMsgPortCon& operator=(const ProcessMsgPortCon&) = delete;

    // Sends the text with the message id as one message; true when it was
    // delivered to the listener's queue.
    bool sendMessage(std::string_view text, std::int32_t msgID) override;

    // The private folder of the port, created (mode 0700) when missing. Empty
    // when it cannot be made or is not private; `whyNot` then says why.
    static std::filesystem::path portFolder(std::string* whyNot = nullptr);
    // portFolder() / "com.macko.log", or empty as portFolder().
    static std::filesystem::path portPath(std::string* whyNot = nullptr);

    // One message as sent: the id, then the text.
    static std::string encodeMessage(std::string_view text, std::int32_t msgID);
    // Splits a received message; false when it is shorter than the id.
    static bool decodeMessage(std::string_view datagram, std::int32_t& msgID, std::string& text);

private:
    // Connects a new socket with the send time-out to the port; with m_lock held.
    bool connectTo(const std::filesystem::path& path);
    void closeLocked();

    std::mutex m_lock;
    int m_socket = -1;  // connected datagram socket, -1 while none
    std::atomic<bool> m_reportedUnusable{false};
};

}  // namespace ko
