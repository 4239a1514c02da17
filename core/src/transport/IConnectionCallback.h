// IConnectionCallback: the listener of an IConnection.
//
// Thread affinity: called on the thread that runs the connection's io_context.
#pragma once

#include <boost/system/error_code.hpp>

namespace kocore {

class IConnection;

// Called on the thread that runs the connection's io_context. order is the
// value the connection was initialised with. Each failure of one connection
// attempt is reported at most once; nothing is reported after deInit.
class IConnectionCallback {
public:
    // The outcome of a connect attempt: 0, 100, 101 or 102 (ConnectionResult).
    virtual void socketConnect(IConnection* connection, int result, int order) = 0;
    // An established connection failed: 201, 202, 301 or 302 (ConnectionResult).
    virtual void socketError(IConnection* connection, int code, int order,
                             const boost::system::error_code& error) = 0;
    // Bytes arrived. data points into the connection's own buffer and is valid
    // only during the call; the next read starts after the call returns.
    virtual void onServerData(IConnection* connection, char* data, int size, int order) = 0;

protected:
    // Listeners are never deleted through this interface.
    ~IConnectionCallback() = default;
};

}  // namespace kocore
