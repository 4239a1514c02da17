// NetDetectCoreHolder and NetDetectCallbackHolder: the process-wide detection
// core and the slot of the application's net-detect callback. The flat
// functions netDetect and setNetDetectCallback of the core's interface are
// these two calls.
//
// Thread affinity: any thread.
#pragma once

#include "KoCoreCallbacks.h"
#include "netdetect/NetDetectCore.h"

#include <atomic>
#include <memory>

namespace kocore {

// Created on the first instance() call, which starts the detection thread;
// safe from any thread. The core it holds lives until the process ends (its
// thread holds it too).
class NetDetectCoreHolder {
public:
    static NetDetectCoreHolder& instance();

    // Hands the command to the core.
    void netDetect(const char* json) {
        if (m_core) m_core->netDetect(json);
    }
    const std::shared_ptr<NetDetectCore>& core() const { return m_core; }

private:
    NetDetectCoreHolder();
    std::shared_ptr<NetDetectCore> m_core;
};

// The slot of the application's callback (null at start, not owned). The
// application sets it before it requests detection and keeps the callback
// alive while a job may report.
class NetDetectCallbackHolder {
public:
    static std::atomic<IKoCoreNetDetectCallback*>& instance();
};

}  // namespace kocore
