// ko::BaseTaskRequest: base of the application-task requests that enterprise
// web apps queue (message tasks, file upload and download tasks).
//
// It gives every request its task id (the decimal text of a new message id
// from the login manager), the request data the web app sent (`info`), the
// app it belongs to, a reference count, a status (201 at creation; the
// subclasses set the others) and the callback through which responses go back
// to the web app.
//
// Thread affinity: not synchronised; a request lives on the queue of the
// manager that owns it. The response callback runs on the thread that calls
// onRequestReady() (or a subclass's reply).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ko {

class ILoginManager;
class KOBMEPServiceApp;  // the enterprise app record, defined by the app area

class BaseTaskRequest {
public:
    using ResponseCallback = std::function<void(const nlohmann::ordered_json& response)>;

    static constexpr unsigned long kStatusCreated = 201;
    // "code" of the response that says the task was accepted.
    static constexpr unsigned long kReadyResponseCode = 310;
    static constexpr const char* kReferenceCountKey = "referenceCount";

    // A new request: keeps `info` and `app`, takes a new task id from
    // `loginManager`, reads info's "referenceCount" as an integer (0 when
    // absent or not a number), sets status 201 and keeps the callback.
    BaseTaskRequest(nlohmann::ordered_json info, std::shared_ptr<KOBMEPServiceApp> app,
                    ResponseCallback responseCallback, ILoginManager& loginManager);
    // A request restored from its stored record: keeps only the app; the
    // subclasses restore the rest from `localDAOInfo`.
    BaseTaskRequest(const nlohmann::ordered_json& localDAOInfo, std::shared_ptr<KOBMEPServiceApp> app);
    virtual ~BaseTaskRequest() = default;

    // Tells the web app the task was accepted: {"code": 310, "data": {"taskID":
    // task id}} through the response callback, when there is one.
    virtual void onRequestReady();
    // Called with the task's result; nothing in the base.
    virtual void onRequestComplete(const nlohmann::ordered_json& result);
    // "应用任务基本信息：taskID=<task id>,info=<info as JSON>".
    virtual std::string description() const;

    const std::string& taskID() const { return m_taskID; }
    void setTaskID(std::string taskID) { m_taskID = std::move(taskID); }
    long refereceCount() const { return m_refereceCount; }
    void setRefereceCount(long count) { m_refereceCount = count; }
    unsigned long taskStatus() const { return m_taskStatus; }
    void setTaskStatus(unsigned long status) { m_taskStatus = status; }
    const std::shared_ptr<KOBMEPServiceApp>& app() const { return m_app; }
    void setApp(std::shared_ptr<KOBMEPServiceApp> app) { m_app = std::move(app); }
    const ResponseCallback& responseCallback() const { return m_responseCallback; }
    void setResponseCallback(ResponseCallback callback) { m_responseCallback = std::move(callback); }
    const nlohmann::ordered_json& info() const { return m_info; }
    void setInfo(nlohmann::ordered_json info) { m_info = std::move(info); }

    // A request value read as an integer the way the web apps send it: a
    // number (fractions cut off) or a text starting with one; else 0.
    static long integerValue(const nlohmann::ordered_json& value);

private:
    std::string m_taskID;
    long m_refereceCount = 0;
    unsigned long m_taskStatus = 0;
    std::shared_ptr<KOBMEPServiceApp> m_app;
    ResponseCallback m_responseCallback;
    nlohmann::ordered_json m_info;
};

}  // namespace ko
