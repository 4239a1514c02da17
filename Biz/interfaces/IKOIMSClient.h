// ko::IKOIMSClient: what the protocol modules ask of the IM protocol client.
// The client implements it; until it exists, tests hand in a stub.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/IMS/KOIMSTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

class KOIMSEventImpl;
class KOIMSPacket;

class IKOIMSClient {
public:
    virtual ~IKOIMSClient() = default;

    // The next sequence number of the IM core session; every request takes a
    // fresh one. Never fails.
    virtual std::uint32_t getNextSeq() = 0;
    // The signed-in user's id; 0 until one is set.
    virtual std::int64_t getCurrentUserID() const = 0;
    // Sends the packet (over the public-account link when its type is 1).
    // With a completion, it runs exactly once: with the answer of the same
    // sequence number, with "com.zanto"/-100 after the packet's time-out, or
    // with "Server"/-1 when the link is down (later, on another thread; nothing
    // is sent) or the client is shut down (at once). Without one the packet is
    // sent and any answer dropped.
    virtual void sendPacket(std::shared_ptr<KOIMSPacket> packet, KOIMSPacketCallback callBack) = 0;
    // Hands a notification's event to the server session manager.
    virtual void dispatchServerEvent(std::shared_ptr<KOIMSEventImpl> event) = 0;
    // Whether the IM link is connected now (modules that send without a
    // completion drop their packet otherwise). A client that cannot tell answers false.
    virtual bool serverConnected() const { return false; }
    // Whether the signed-in user is an employee of the service's operator.
    virtual bool getZantoer() const { return false; }
    // This computer's device name as the server knows it ("" when unknown).
    virtual std::string getDeviceName() const { return {}; }
};

}  // namespace ko
