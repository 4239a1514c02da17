// ko::NetworkFacts: the machine's network interfaces, IPv4 addresses and the
// MAC address of its primary interface.
//
// The live readers go to the kernel (getifaddrs; SIOCGIFCONF and
// SIOCGIFHWADDR for the MAC fallback); the choices they make are pure
// functions over an interface list, so tests feed lists of their own.
// "Primary" has no flag on Linux: the primary interface is the first (in the
// kernel's order) Ethernet-type interface with a usable MAC address,
// preferring one backed by a device (not a bridge, tunnel or veth), then one
// that is up, so the answer stays the same across reboots and container
// set-ups. Stateless; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class NetworkFacts {
public:
    using MacAddress = std::array<std::uint8_t, 6>;

    // One entry of the kernel's interface address list.
    struct InterfaceAddress {
        std::string name;
        bool isUp = false;
        bool isLoopback = false;
        std::string ipv4;               // dotted quad for an IPv4 entry, else empty
        std::optional<MacAddress> mac;  // set for a link-level Ethernet-type entry
    };

    NetworkFacts() = delete;

    // The kernel's list in its order; empty with *error set to errno when it
    // cannot be read.
    static std::vector<InterfaceAddress> interfaceAddresses(int* error = nullptr);

    // Every IPv4 address but "127.0.0.1", in list order.
    static std::vector<std::string> ipv4Addresses(const std::vector<InterfaceAddress>& list);

    // The primary interface's MAC address (see above); isDeviceBacked answers
    // for an interface name. Nothing when no entry has a usable address.
    static std::optional<MacAddress> primaryMacAddress(
        const std::vector<InterfaceAddress>& list,
        const std::function<bool(const std::string&)>& isDeviceBacked);

    // Whether /sys/class/net/<name>/device exists below sysRoot.
    static bool isDeviceBacked(const std::string& name, const std::filesystem::path& sysRoot = "/");

    // The fallback: the interface configurations the kernel lists through
    // SIOCGIFCONF (a 4000-byte buffer), the first non-loopback one with a usable
    // Ethernet address. Logs "socket failed" / "ioctl error" at ERROR level.
    static std::optional<MacAddress> macFromInterfaceConfig();

    // "%02x:%02x:%02x:%02x:%02x:%02x", lower-case.
    static std::string formatMac(const MacAddress& mac);
    // Not all zero, not broadcast or multicast.
    static bool isUsableMac(const MacAddress& mac);
};

}  // namespace ko
