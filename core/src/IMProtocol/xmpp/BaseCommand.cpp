// Writing the core's login-stage requests byte for byte as the IM server
// reads them. Header values come partly from the user (login name, tokens), so
// line breaks are removed from them here: they would otherwise end the header
// line and let a value add lines of its own to the request.
#include "IMProtocol/xmpp/BaseCommand.h"

#include "IMProtocol/xmpp/IMPacket.h"
#include "util/KoCoreLog.h"

#include <algorithm>

namespace kocore {

BaseCommand::BaseCommand(std::string command, std::string method, std::string version)
    : m_command(std::move(command)), m_method(std::move(method)), m_version(std::move(version)) {}

void BaseCommand::addCommandHead(const std::string& key, const std::string& value) {
    if (m_headers.count(key)) return;
    std::string clean = value;
    clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }),
                clean.end());
    if (clean.size() != value.size())
        PrintLogW("\nBaseCommand: line break dropped from the value of header %s", key.c_str());
    m_headers.emplace(key, std::move(clean));
}

std::string BaseCommand::createCommand() {
    setCommandHead();
    m_body = createCommandBody();
    m_seq = IMPacket::generateSeqNum();

    std::string text;
    text.reserve(128 + m_body.size() + m_headers.size() * 32);
    text += m_command + " " + m_version + " R " + std::to_string(m_seq) + "\n";
    if (!m_method.empty()) text += "method:" + m_method + "\n";
    if (!m_body.empty()) {
        text += "content-length:" + std::to_string(m_body.size()) + "\n";
        text += "content-type:text\n";
    }
    for (const auto& [key, value] : m_headers) text += key + ":" + value + "\n";
    text += "\r\n";
    text += m_body;
    return text;
}

}  // namespace kocore
