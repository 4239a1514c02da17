// Recording test doubles of the IM core's four callback interfaces.
//
// Each double copies what the core hands it (the core's pointers are valid
// only during the call), answers with scripted values, and lets a test wait
// for the n-th record without sleeping:
//
//   kotest::RecordingEvtCallback evt;
//   evt.setApnInfo("office-wifi");
//   ... start the core with &evt ...
//   auto packet = evt.packets.waitFor(1);          // first packet, or nullopt on time-out
//   ASSERT_TRUE(packet);
//   EXPECT_EQ(packet->text, "...");
//   auto ok = login.states.waitUntil([](const auto& s) { return s.state == kocore::LS_LOGGEDIN; });
//
// Every member is safe from any thread. The core may call these while holding
// its own locks, so a callback only copies under a short private lock and
// never waits.
#pragma once

#include "KoCoreCallbacks.h"
#include "RecordLog.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kotest {

// A borrowed C text as a string; null counts as empty.
inline std::string copyText(const char* text) {
    return text ? std::string(text) : std::string();
}

// A borrowed byte range as a string; null or a non-positive length gives "".
inline std::string copyBytes(const char* data, int len) {
    return data && len > 0 ? std::string(data, static_cast<std::size_t>(len)) : std::string();
}

// ---------------------------------------------------------------------------
// IEvtCallback

struct PacketRecord {
    std::string text;
    long long logid = 0;
};

struct EventRecord {
    unsigned int code = 0;
    int arg = 0;
    std::string data;  // the len bytes at data
    bool dataIsNull = true;
    int len = 0;  // as passed, even when data was null
};

struct DnsRecord {
    std::string ip;
    int port = 0;
};

using RiskField = const char* kocore::risk_params::*;

class RecordingEvtCallback : public kocore::IEvtCallback {
public:
    RecordLog<PacketRecord> packets;
    RecordLog<EventRecord> events;
    RecordLog<DnsRecord> dnsAnswers;
    // One entry per onRiskInfoRequired: whether the record arrived all null.
    RecordLog<bool> riskRequests;
    RecordLog<std::string> apnQueries;  // the answer given to each onApnInfo

    void notify(const char* data, int len, long long logid) override {
        packets.add({copyBytes(data, len), logid});
    }

    void onError(unsigned int code, int arg, const char* data, int len) override {
        events.add({code, arg, copyBytes(data, len), data == nullptr, len});
    }

    void onDnsLookup(const char* ip, int len, int port) override {
        dnsAnswers.add({copyBytes(ip, len), port});
    }

    void onRiskInfoRequired(kocore::risk_params* params) override {
        if (!params) {
            riskRequests.add(false);
            return;
        }
        bool allNull = true;
        for (RiskField field : allRiskFields()) allNull = allNull && params->*field == nullptr;
        {
            // The texts stay in m_risk, which outlives the call as the core requires.
            std::lock_guard lock(m_scriptMutex);
            for (const auto& [field, value] : m_risk) params->*field = value.c_str();
        }
        riskRequests.add(allNull);
    }

    std::string onApnInfo() override {
        std::string answer;
        {
            std::lock_guard lock(m_scriptMutex);
            answer = m_apn;
        }
        apnQueries.add(answer);
        return answer;
    }

    // What onApnInfo answers; "empty" (no Wi-Fi network) until set.
    void setApnInfo(std::string name) {
        std::lock_guard lock(m_scriptMutex);
        m_apn = std::move(name);
    }

    // The fields onRiskInfoRequired fills, e.g. {{&risk_params::model, "PC"}}.
    // Call before the core may ask: the stored texts must not change while it copies them.
    void setRiskInfo(std::initializer_list<std::pair<RiskField, std::string>> fields) {
        std::lock_guard lock(m_scriptMutex);
        m_risk.assign(fields.begin(), fields.end());
    }

    // The 31 fields in record order.
    static const std::array<RiskField, 31>& allRiskFields() {
        using R = kocore::risk_params;
        static const std::array<RiskField, 31> fields{
            &R::model,     &R::imei,    &R::mac,        &R::device_sn,   &R::cpu,         &R::mem_size,
            &R::disk_size, &R::storage, &R::os_version, &R::file_system, &R::app_version, &R::sdk_version,
            &R::wifi,      &R::ip,      &R::cuid,       &R::z,           &R::idfa,        &R::idfv,
            &R::m,         &R::lal,     &R::wifi_ssid,  &R::wifi_bssid,  &R::lt,          &R::brand,
            &R::vc,        &R::to,      &R::vw,         &R::mf,          &R::net,         &R::reso,
            &R::size};
        return fields;
    }

private:
    std::mutex m_scriptMutex;
    std::string m_apn = "empty";
    std::vector<std::pair<RiskField, std::string>> m_risk;
};

// ---------------------------------------------------------------------------
// ILoginCallback

struct VerifyCodeCopy {
    std::string v_url, v_time, v_period, v_code;
};

struct KickoutCopy {
    std::string method, reason, from_plat, clear_acc;
    long long logid = 0;
};

struct LoginAckExtensionCopy {
    int32_t keep_alive = 0, sign_time = 0, echo_time = 0;
    std::string sessionid;  // the sessionidlength bytes
    std::string cache_ip;
    uint16_t cache_port = 0;
    std::string lidtype, ztuss_login, ptoken, stoken, fail_hint, hint_url, need_real_name, kouss, acc_token,
        account;
};

struct LoginResultCopy {
    int32_t ack_code = 0;
    std::string imid, server_time;
    int32_t first_use = 0, visible_ip = 0, zantoer = 0, zantoer_info = 0;
    std::string domain;
    uint16_t port = 0;
    int32_t redirect_times = 0;
    std::optional<VerifyCodeCopy> v_code;
    std::string s4seed;
    std::optional<KickoutCopy> kickout;
    std::optional<LoginAckExtensionCopy> ext;
    long long logid = 0;
};

struct LoginStateRecord {
    kocore::_LoginState_T state = kocore::LS_NULL;
    unsigned int err = 0;
    std::optional<LoginResultCopy> result;  // nullopt when the core passed null
};

// "STATE:code" of a report, e.g. "LOGGEDIN:200".
inline std::string brief(const LoginStateRecord& r) {
    static const char* const kNames[] = {"UNLOGIN", "LOGGEDIN", "RETRYING", "RETRYCOUNTING",
                                         "OFFLINE", "NULL",     "LOGGING"};
    return std::string(kNames[r.state]) + ":" + std::to_string(r.err);
}

inline LoginAckExtensionCopy copyAckExtension(const kocore::_LoginAckExtension_T& e) {
    LoginAckExtensionCopy c;
    c.keep_alive = e.keep_alive;
    c.sign_time = e.sign_time;
    c.echo_time = e.echo_time;
    c.sessionid = copyBytes(e.sessionid, e.sessionidlength);
    c.cache_ip = copyText(e.cache_ip);
    c.cache_port = e.cache_port;
    c.lidtype = copyText(e.lidtype);
    c.ztuss_login = copyText(e.ztuss_login);
    c.ptoken = copyText(e.ptoken);
    c.stoken = copyText(e.stoken);
    c.fail_hint = copyText(e.fail_hint);
    c.hint_url = copyText(e.hint_url);
    c.need_real_name = copyText(e.need_real_name);
    c.kouss = copyText(e.kouss);
    c.acc_token = copyText(e.acc_token);
    c.account = copyText(e.account);
    return c;
}

inline LoginResultCopy copyLoginResult(const kocore::_LoginResult_T& r) {
    LoginResultCopy c;
    c.ack_code = r.ack_code;
    c.imid = copyText(r.imid);
    c.server_time = copyText(r.server_time);
    c.first_use = r.first_use;
    c.visible_ip = r.visible_ip;
    c.zantoer = r.zantoer;
    c.zantoer_info = r.zantoer_info;
    c.domain = copyText(r.domain);
    c.port = r.port;
    c.redirect_times = r.redirect_times;
    if (r.v_code)
        c.v_code = VerifyCodeCopy{copyText(r.v_code->v_url), copyText(r.v_code->v_time),
                                  copyText(r.v_code->v_period), copyText(r.v_code->v_code)};
    c.s4seed = copyText(r.s4seed);
    if (r.kickout)
        c.kickout =
            KickoutCopy{copyText(r.kickout->method), copyText(r.kickout->reason),
                        copyText(r.kickout->from_plat), copyText(r.kickout->clear_acc), r.kickout->logid};
    if (r.ext) c.ext = copyAckExtension(*r.ext);
    c.logid = r.logid;
    return c;
}

class RecordingLoginCallback : public kocore::ILoginCallback {
public:
    RecordLog<LoginStateRecord> states;

    void notify(kocore::_LoginState_T state, unsigned int err,
                const kocore::_LoginResult_T* result) override {
        LoginStateRecord record{state, err, std::nullopt};
        if (result) record.result = copyLoginResult(*result);
        states.add(std::move(record));
    }

    // The first report of the given state, waiting for it.
    std::optional<LoginStateRecord> waitForState(
        kocore::_LoginState_T state, std::chrono::milliseconds timeout = kRecordWaitTimeout) const {
        return states.waitUntil([state](const LoginStateRecord& r) { return r.state == state; }, timeout);
    }
};

// ---------------------------------------------------------------------------
// IKoCoreNetDetectCallback

class RecordingNetDetectCallback : public kocore::IKoCoreNetDetectCallback {
public:
    RecordLog<std::string> reports;  // the JSON texts, as received

    void reportNetStatus(const char* json) override { reports.add(copyText(json)); }
};

// ---------------------------------------------------------------------------
// ILogCallback

struct LogRecord {
    int level = 0;  // 0 debug, 1 info, 2 warning, 3 error
    std::string text;
};

class RecordingLogCallback : public kocore::ILogCallback {
public:
    RecordLog<LogRecord> lines;  // every level, in arrival order

    void d(const char* text, int len) override { lines.add({0, copyBytes(text, len)}); }
    void i(const char* text, int len) override { lines.add({1, copyBytes(text, len)}); }
    void w(const char* text, int len) override { lines.add({2, copyBytes(text, len)}); }
    void e(const char* text, int len) override { lines.add({3, copyBytes(text, len)}); }

    // The texts logged at one level, in order.
    std::vector<std::string> texts(int level) const {
        std::vector<std::string> out;
        for (const LogRecord& r : lines.all())
            if (r.level == level) out.push_back(r.text);
        return out;
    }

    // True when some line (any level) contains the fragment.
    bool contains(const std::string& fragment) const {
        for (const LogRecord& r : lines.all())
            if (r.text.find(fragment) != std::string::npos) return true;
        return false;
    }

    // The first line containing the fragment, waiting for it.
    std::optional<LogRecord> waitForText(const std::string& fragment,
                                         std::chrono::milliseconds timeout = kRecordWaitTimeout) const {
        return lines.waitUntil([&](const LogRecord& r) { return r.text.find(fragment) != std::string::npos; },
                               timeout);
    }
};

}  // namespace kotest
