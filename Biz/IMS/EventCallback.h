// ko::EventCallback: the core's event sink for the IM client: received text
// packets (copied and handed to the client's "dataQueue"), the public-account
// login's answer, device facts before each connection, and the Wi-Fi name.
//
// Thread affinity: called on the core's relay and I/O threads; never blocks.
#pragma once

#include "Biz/IMS/NotifyCallbackEvent.h"
#include "KoCoreCallbacks.h"

#include <memory>

namespace ko {

class EventCallback final : public kocore::IEvtCallback {
public:
    static constexpr unsigned int kPublicLoginOk = kocore::KOCORE_EVT_PUBLIC_LOGIN_OK;
    static constexpr unsigned int kPublicLoginFailed = kocore::KOCORE_EVT_PUBLIC_LOGIN_FAILED;
    static constexpr const char* kNoWiFi = "empty";

    explicit EventCallback(std::shared_ptr<NotifyCallbackEvent> event) : m_event(std::move(event)) {}

    void notify(const char* data, int len, long long logid) override;
    void onError(unsigned int code, int arg, const char* data, int len) override;
    void onDnsLookup(const char*, int, int) override {}
    void onRiskInfoRequired(kocore::risk_params* params) override;
    std::string onApnInfo() override;

    const std::shared_ptr<NotifyCallbackEvent>& event() const { return m_event; }

private:
    const std::shared_ptr<NotifyCallbackEvent> m_event;
};

}  // namespace ko
