// kotest fakes of the services the HTTP request layer consults: endpoint
// discovery (scripted answers, recorded failures), the login state, the
// gateway proxy signature and the cloud-file transfer with its statistics.
// Safe from any thread.
#pragma once

#include "Biz/Framework/EventPort.h"
#include "Biz/interfaces/ICloudFileTransfer.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/ILoginStatusSource.h"
#include "Biz/interfaces/IResourceProxyTransferManager.h"
#include "biz/fakes/FakeNetworkServerManager.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

// Answers the scripted endpoints in order (the last one again once the
// script is used up); with none, the URL unchanged.
class FakeEndpointDirectory : public ko::IEndpointDirectory {
public:
    void script(std::vector<ko::KoBMIpEndPoint> endpoints) {
        std::lock_guard lock(m_lock);
        m_script.assign(endpoints.begin(), endpoints.end());
    }
    ko::KoBMIpEndPoint targetEndPointForDomain(const std::string& absoluteURL) override {
        std::lock_guard lock(m_lock);
        m_asked.push_back(absoluteURL);
        if (m_script.empty()) return ko::KoBMIpEndPoint{absoluteURL, {}, {}, {}, false};
        ko::KoBMIpEndPoint endpoint = m_script.front();
        if (m_script.size() > 1) m_script.pop_front();
        return endpoint;
    }
    void addCommonHttpFailedHost(const std::string& serviceDomain, const std::string& identify) override {
        std::lock_guard lock(m_lock);
        m_failed.push_back(serviceDomain + "/" + identify);
    }
    std::vector<std::string> failed() const {
        std::lock_guard lock(m_lock);
        return m_failed;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(m_lock);
        return m_asked;
    }

private:
    mutable std::mutex m_lock;
    std::deque<ko::KoBMIpEndPoint> m_script;
    std::vector<std::string> m_failed;
    std::vector<std::string> m_asked;
};

class FakeLoginStatus : public ko::ILoginStatusSource {
public:
    std::shared_ptr<ko::EventPort> onStatusChange() const override { return m_port; }
    bool isCurrentUserOnLine() const override { return m_online.load(); }
    // Fires the status event the way the login manager does.
    void changeStatus(int newStatus) {
        m_online.store(newStatus >= 1 && newStatus <= 4);
        m_port->fireEvent(this, nlohmann::ordered_json{{"newStatus", newStatus}, {"previousStatus", 1}});
    }
    std::atomic<bool> m_online{true};

private:
    std::shared_ptr<ko::EventPort> m_port = ko::EventPort::create(static_cast<const void*>(this));
};

// A server session manager that only reports the company-network state.
using FakeInnerNetworkServer = FakeNetworkServerManager;

class FakeProxySign : public ko::IResourceProxyTransferManager {
public:
    std::string proxySign() const override { return sign; }
    std::string sign;
};

class FakeCloudFileRequest : public ko::CloudFileRequest {
public:
    FakeCloudFileRequest(bool viaGateway, int stage) : m_viaGateway(viaGateway), m_stage(stage) {}
    bool uszArudaProxy() const override { return m_viaGateway; }
    std::int32_t proxyStage() const override { return m_stage; }

private:
    bool m_viaGateway;
    int m_stage;
};

// Takes every bound object that is a FakeCloudFileRequest; records the statistics calls.
class FakeCloudFileTransfer : public ko::ICloudFileTransfer {
public:
    std::shared_ptr<ko::CloudFileRequest> cloudFileRequestFor(
        const std::shared_ptr<void>& bindObject) const override {
        std::lock_guard lock(m_lock);
        for (const auto& request : requests)
            if (request.get() == bindObject.get()) return request;
        return nullptr;
    }
    void recordCloudFileRequestHeader(const std::shared_ptr<ko::CloudFileRequest>&,
                                      const ko::http::HeaderFields&) override {
        record("header");
    }
    void recordCloudFileStageRetry(const std::shared_ptr<ko::CloudFileRequest>&) override { record("retry"); }
    void recordCloudFileStageFail(const std::shared_ptr<ko::CloudFileRequest>&, std::int64_t httpCode,
                                  std::int64_t ecode, const std::string&,
                                  const std::string& errMsg) override {
        record("fail " + std::to_string(httpCode) + " " + std::to_string(ecode) + " " + errMsg);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::vector<std::shared_ptr<ko::CloudFileRequest>> requests;

private:
    void record(std::string call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

}  // namespace kotest
