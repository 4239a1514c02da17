// The process-wide detection core and callback slot. The core is made and
// started on the first request and is never stopped: its thread holds it
// until the process ends.
#include "netdetect/NetDetectCoreHolder.h"

namespace kocore {

NetDetectCoreHolder::NetDetectCoreHolder() : m_core(std::make_shared<NetDetectCore>()) {
    m_core->init();
}

NetDetectCoreHolder& NetDetectCoreHolder::instance() {
    static NetDetectCoreHolder holder;
    return holder;
}

std::atomic<IKoCoreNetDetectCallback*>& NetDetectCallbackHolder::instance() {
    static std::atomic<IKoCoreNetDetectCallback*> slot{nullptr};
    return slot;
}

}  // namespace kocore
