// ko::KOIMSObject: the base of request models. A request knows its command
// word, method, version and header fields and writes itself as a packet:
//
//     msg 1.5 R <seq>            cmd, ver, ack
//     method:msg_request         method, always first
//     from_platform:4            always second
//     type:1                     one line per name in `fileds`, in order, each
//     uid:1001                   valued through its `filedMap` entry
//     ...
//     <body>                     the "body" entry, when it gives a text
//
// A `filedMap` entry is a value code, one colon and a property name: "s" the
// text itself, "ll" a 64-bit number ("%lld"), "l" a long ("%ld"), "i" a
// 32-bit number ("%d"), "d" a double ("%f"). An entry with another code or
// another number of colons, or naming a property the object lacks, gives no
// value, and the header is left out (so are empty texts).
//
// Subclasses set the fields in their constructor and answer their properties
// by name in `valueForKey` (an explicit table, never a lookup by reflection).
//
// Thread affinity: a value built and used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ko {

class KOIMSPacket;

class KOIMSObject {
public:
    // A property's value: a text, an integer (flags as 0 or 1) or a double.
    using PropertyValue = std::variant<std::string, std::int64_t, double>;

    static constexpr std::uint32_t kFromPlatform = 4;

    KOIMSObject() = default;
    // The same as the plain constructor: the packet is not read here.
    explicit KOIMSObject(const KOIMSPacket& packet);
    virtual ~KOIMSObject() = default;

    // A new request packet: command line, "method", "from_platform", the
    // listed headers, then the body. Stores `uid` first. The packet keeps its
    // own time-out; `timeoutLength` is not copied into it.
    virtual std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid);

    // The header value of `name` through its map entry; nothing when it has none.
    std::optional<std::string> objectForKeyedSubscript(std::string_view name) const;
    // The named property converted as the codes "l", "ll", "i" and "d" do.
    std::optional<std::string> longToString(std::string_view property) const;
    std::optional<std::string> longlongToString(std::string_view property) const;
    std::optional<std::string> intToString(std::string_view property) const;
    std::optional<std::string> doubleToString(std::string_view property) const;

    const std::string& cmd() const { return m_cmd; }
    void setCmd(std::string cmd) { m_cmd = std::move(cmd); }
    const std::string& method() const { return m_method; }
    void setMethod(std::string method) { m_method = std::move(method); }
    std::uint32_t ver() const { return m_ver; }
    void setVer(std::uint32_t ver) { m_ver = ver; }
    bool ack() const { return m_ack; }
    void setAck(bool ack) { m_ack = ack; }
    const std::vector<std::string>& fileds() const { return m_fileds; }
    void setFileds(std::vector<std::string> fileds) { m_fileds = std::move(fileds); }
    const std::map<std::string, std::string, std::less<>>& filedMap() const { return m_filedMap; }
    void setFiledMap(std::map<std::string, std::string, std::less<>> filedMap) {
        m_filedMap = std::move(filedMap);
    }
    std::int64_t uid() const { return m_uid; }
    void setUid(std::int64_t uid) { m_uid = uid; }
    std::uint64_t timeoutLength() const { return m_timeoutLength; }
    void setTimeoutLength(std::uint64_t seconds) { m_timeoutLength = seconds; }

protected:
    // The property of that name; nothing for a name the object lacks.
    // Subclasses answer their own names and hand the rest to the base.
    virtual std::optional<PropertyValue> valueForKey(std::string_view property) const;

private:
    std::string m_cmd;
    std::string m_method;
    std::uint32_t m_ver = 0;
    bool m_ack = false;
    std::vector<std::string> m_fileds;
    std::map<std::string, std::string, std::less<>> m_filedMap;
    std::int64_t m_uid = 0;
    std::uint64_t m_timeoutLength = 10;
};

}  // namespace ko
