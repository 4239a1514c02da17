// IKoSessionCallback: how the connection racer KoSession reports to its owner.
//
// Thread affinity: called on the thread that runs the racer's io_context, under
// the racer's recursive mutex.
#pragma once

#include <boost/system/error_code.hpp>

#include <memory>
#include <string>

namespace kocore {

// Called on the thread that runs the racer's io_context, under the racer's
// recursive mutex: the callback may call back into the racer on that thread,
// but must not wait for another thread that needs the racer.
class IKoSessionCallback {
public:
    // The first packet to send on a connection that came up.
    struct S1Data {
        std::unique_ptr<char[]> data;  // null: nothing is sent
        int size = 0;
    };

    virtual ~IKoSessionCallback() = default;

    // The outcome of the race: 0 with the winner's address; 102 with the
    // address and port that failed last when every port of the last address
    // failed; 100 with "connect time out" and port 0 when the race timed out.
    virtual void onConnect(std::string ip, int port, int result) = 0;
    // Bytes from the winner, valid only during the call. The first call after
    // onConnect(…, 0) carries every byte of the winner's first reply.
    virtual void onServerData(char* data, int size) = 0;
    // Not called by the racer.
    virtual void onServerData(char* data, int size, long long logId) { onServerData(data, size); }
    // Not called by the racer.
    virtual void onIPFailed(std::string ip) = 0;
    // Asked when a connection to ip:port came up; the bytes returned are sent
    // on it as its first packet.
    virtual S1Data onS1Data(std::string ip, int port) = 0;
    // The winner failed (201, 202, 301, 302 with its error, see IConnection.h),
    // or the network is unreachable (101 with an empty error).
    virtual void onSocketClosed(int code, const boost::system::error_code& error) = 0;
};

}  // namespace kocore
