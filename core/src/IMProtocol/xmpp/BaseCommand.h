// BaseCommand: a request of the core's own login stage, written as a text packet.
//
// Thread affinity: the relay thread; a command is a value used by one thread at
// a time, only the sequence counter it draws from is shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kocore {

// The base of the verify, login and logout commands. A command is built,
// turned into text once by createCommand() and dropped; the sequence number
// it took stays readable so the answer can be matched. A plain value used by
// one thread at a time (the relay thread); only the sequence counter it draws
// from is shared.
//
// The text: "<command> <version> R <seq>\n", "method:<m>\n" when there is a
// method, "content-length:<bytes>\n" and "content-type:text\n" when there is a
// body, each header "key:value\n" in byte order of the keys, then "\r\n" and
// the body.
class BaseCommand {
public:
    virtual ~BaseCommand() = default;

    // Adds a header line; a key already present keeps its first value. CR and
    // LF are dropped from the value: a value must never start a line of its
    // own. Keys are the commands' own words.
    void addCommandHead(const std::string& key, const std::string& value);

    // Fills the headers and the body, takes the next sequence number and
    // returns the request text. Call once per command.
    std::string createCommand();

    uint32_t seqNum() const { return m_seq; }
    const std::string& command() const { return m_command; }
    const std::string& method() const { return m_method; }
    const std::string& version() const { return m_version; }
    const std::map<std::string, std::string>& headers() const { return m_headers; }
    const std::string& body() const { return m_body; }

protected:
    BaseCommand(std::string command, std::string method, std::string version);

    virtual std::string createCommandBody() = 0;
    virtual void setCommandHead() = 0;

private:
    std::string m_command;
    std::string m_method;
    std::string m_version;
    uint32_t m_seq = 0;
    std::map<std::string, std::string> m_headers;  // sorted by key, byte order
    std::string m_body;
};

}  // namespace kocore
