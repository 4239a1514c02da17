// The callback interfaces the application implements for the IM core.
//
// The core keeps plain pointers to these objects and never deletes them; they
// belong to the application and must outlive the core's use of them. Which
// thread calls them is stated per method.
//
// Thread affinity: the application implements them; the core calls IEvtCallback
// on its relay or I/O thread, ILoginCallback on the relay thread, the
// net-detect callback on the detection thread or netDetect's caller, and
// ILogCallback on any logging thread with the log locks held.
#pragma once

#include "KoCoreTypes.h"

#include <string>

namespace kocore {

class IKoCoreCallback {
public:
    virtual ~IKoCoreCallback() = default;
};

// Incoming packets and events; called on the core's relay or I/O thread.
class IEvtCallback : public IKoCoreCallback {
public:
    // One incoming text packet of len bytes, with the log id of its frame.
    virtual void notify(const char* data, int len, long long logid) = 0;
    // A numbered event (KoCoreEventCode).
    virtual void onError(unsigned int code, int arg, const char* data, int len) = 0;
    // The answer of a dnsLookup.
    virtual void onDnsLookup(const char* ip, int len, int port) = 0;
    // The core asks for device facts before connecting; fill the record in place.
    virtual void onRiskInfoRequired(risk_params* params) = 0;
    // The current access network's name, or "empty".
    virtual std::string onApnInfo() = 0;
};

// Login states; called on the relay thread. result may be null.
class ILoginCallback : public IKoCoreCallback {
public:
    virtual void notify(_LoginState_T state, unsigned int err, const _LoginResult_T* result) = 0;
};

// Results of a network detection, as JSON text; called on the core's detection
// thread or on the thread that called netDetect.
class IKoCoreNetDetectCallback : public IKoCoreCallback {
public:
    virtual void reportNetStatus(const char* json) = 0;
};

// The application's log sink; the text is one core log line without a head.
// Called with the core's log locks held: must not wait for another thread that
// logs through the core.
class ILogCallback {
public:
    virtual void d(const char* text, int len) = 0;
    virtual void i(const char* text, int len) = 0;
    virtual void w(const char* text, int len) = 0;
    virtual void e(const char* text, int len) = 0;
    virtual ~ILogCallback() = default;
};

}  // namespace kocore
