// Interface enumeration through getifaddrs. An AF_PACKET entry carries the
// link-level address of an interface (sockaddr_ll); AF_INET entries carry its
// IPv4 addresses. Both kinds come in the kernel's interface order, which the
// IPv4 answers keep. Interface names come from the kernel and cannot hold "/",
// but the sysfs lookup still refuses names that could leave its folder.
#include "Biz/Util/NetworkFacts.h"

#include "Biz/Log/LogHelper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ko {
namespace {

constexpr const char* kNetworkFactsTag = "NetworkFacts";
constexpr std::size_t kInterfaceConfigBuffer = 4000;

std::optional<NetworkFacts::MacAddress> macOfPacketAddress(const sockaddr* address) {
    const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) return std::nullopt;
    NetworkFacts::MacAddress mac{};
    std::memcpy(mac.data(), link->sll_addr, mac.size());
    return mac;
}

}  // namespace

std::vector<NetworkFacts::InterfaceAddress> NetworkFacts::interfaceAddresses(int* error) {
    std::vector<InterfaceAddress> list;
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) {
        if (error) *error = errno;
        return list;
    }
    for (ifaddrs* entry = head; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_name) continue;
        InterfaceAddress item;
        item.name = entry->ifa_name;
        item.isUp = (entry->ifa_flags & IFF_UP) != 0;
        item.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        int family = entry->ifa_addr->sa_family;
        if (family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
            item.ipv4 = text;
        } else if (family == AF_PACKET) {
            item.mac = macOfPacketAddress(entry->ifa_addr);
            if (!item.mac) continue;
        } else {
            continue;
        }
        list.push_back(std::move(item));
    }
    ::freeifaddrs(head);
    if (error) *error = 0;
    return list;
}

std::vector<std::string> NetworkFacts::ipv4Addresses(const std::vector<InterfaceAddress>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        if (!item.ipv4.empty() && item.ipv4 != "127.0.0.1") out.push_back(item.ipv4);
    }
    return out;
}

std::optional<NetworkFacts::MacAddress> NetworkFacts::primaryMacAddress(
    const std::vector<InterfaceAddress>& list,
    const std::function<bool(const std::string&)>& isDeviceBacked) {
    const InterfaceAddress* best = nullptr;
    int bestRank = -1;
    for (const auto& item : list) {
        if (!item.mac || item.isLoopback || !isUsableMac(*item.mac)) continue;
        int rank = (isDeviceBacked && isDeviceBacked(item.name) ? 2 : 0) + (item.isUp ? 1 : 0);
        if (rank > bestRank) {  // strictly greater: the first of equals wins
            best = &item;
            bestRank = rank;
        }
    }
    if (!best) return std::nullopt;
    return best->mac;
}

bool NetworkFacts::isDeviceBacked(const std::string& name, const std::filesystem::path& sysRoot) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    std::error_code ec;
    return std::filesystem::exists(sysRoot / "sys/class/net" / name / "device", ec);
}

std::optional<NetworkFacts::MacAddress> NetworkFacts::macFromInterfaceConfig() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogHelper::logWithLevel(LogHelper::kError, kNetworkFactsTag, "socket failed");
        return std::nullopt;
    }
    std::vector<char> buffer(kInterfaceConfigBuffer);
    ifconf config{};
    config.ifc_len = static_cast<int>(buffer.size());
    config.ifc_buf = buffer.data();
    std::optional<MacAddress> found;
    if (::ioctl(fd, SIOCGIFCONF, &config) < 0) {
        LogHelper::logWithLevel(LogHelper::kError, kNetworkFactsTag, "ioctl error");
    } else {
        std::size_t count = static_cast<std::size_t>(config.ifc_len) / sizeof(ifreq);
        for (std::size_t i = 0; i < count && !found; ++i) {
            ifreq request{};
            std::memcpy(request.ifr_name, config.ifc_req[i].ifr_name, IFNAMSIZ);
            if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_LOOPBACK)) continue;
            if (::ioctl(fd, SIOCGIFHWADDR, &request) != 0) continue;
            if (request.ifr_hwaddr.sa_family != ARPHRD_ETHER) continue;
            MacAddress mac{};
            std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
            if (isUsableMac(mac)) found = mac;
        }
    }
    ::close(fd);
    return found;
}

std::string NetworkFacts::formatMac(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

bool NetworkFacts::isUsableMac(const MacAddress& mac) {
    bool allZero = std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; });
    return !allZero && (mac[0] & 0x01) == 0;  // the group bit marks multicast and broadcast
}

}  // namespace ko
