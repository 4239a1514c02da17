// Records and codes that cross the boundary between the application and the IM
// core: the login request and its result, the verify-code and kick-out records,
// the device facts asked before connecting, and the enumerations of login
// states, network changes, message destinations, log-id client types and the
// event codes of IEvtCallback::onError.
//
// Plain C-layout records of borrowed pointers. Request records are read by the
// core only during the call they are passed to; result records point into core
// memory and are valid only during the callback that receives them.
//
// Thread affinity: none; plain data.
#pragma once

#include <cstdint>

namespace kocore {

// Descriptor of a posted packet: the bytes are not NUL-terminated.
struct _DirectMessage_T {
    const char* data = nullptr;
    int32_t length = 0;
};

struct _VerifyCode_T {
    const char* v_url = nullptr;
    const char* v_time = nullptr;
    const char* v_period = nullptr;
    const char* v_code = nullptr;
};

// Optional extension of a login request. A null text counts as empty.
struct _LoginInfoExt_T {
    int32_t sign_hash = 0;
    const char* cache_ip = nullptr;  // cached server host; with cache_port the cached address
    uint16_t cache_port = 0;
    const char* lidtype = nullptr;  // login-id type; empty becomes "0"
    const char* ztuss = nullptr;    // session cookie: secret, never logged
    const char* ptoken = nullptr;   // secret, never logged
    const char* stoken = nullptr;   // secret, never logged
    void* reserved = nullptr;       // not read by the core
    const char* type = nullptr;
    const char* is_dpass = nullptr;
    const char* uid = nullptr;
    const char* ko_token = nullptr;  // secret, never logged
    const char* kouss = nullptr;     // secret, never logged
    const char* device_id = nullptr;
    const char* device_id_type = nullptr;
    const char* is_real_name = nullptr;
    const char* pc_code = nullptr;  // overrides the configured client.pc_code
    const char* is_ipad = nullptr;  // unsigned decimal; non-zero adds is_ipad "1"
};

// A login request; every pointer is borrowed for the duration of login().
struct _LoginInfo_T {
    const char* account = nullptr;
    const char* password = nullptr;  // never logged: printed as "******"
    const char* newUserName = nullptr;
    uint8_t auto_login = 0;  // true: the request says kickout "false"
    _VerifyCode_T* v_code = nullptr;
    const char* appid = nullptr;
    const char* device = nullptr;
    const char* backup_ip = nullptr;
    const char* bind_device_id = nullptr;
    _LoginInfoExt_T* ext = nullptr;
};

struct _KickoutNotify_T {
    const char* method = nullptr;
    const char* reason = nullptr;
    const char* from_plat = nullptr;
    const char* clear_acc = nullptr;
    long long logid = 0;
};

struct _LoginAckExtension_T {
    int32_t keep_alive = 0;
    int32_t sign_time = 0;
    int32_t echo_time = 0;
    const char* sessionid = nullptr;  // session id bytes: secret, never logged
    int32_t sessionidlength = 0;
    const char* cache_ip = nullptr;
    uint16_t cache_port = 0;
    const char* lidtype = nullptr;
    const char* ztuss_login = nullptr;  // secret
    const char* ptoken = nullptr;       // secret
    const char* stoken = nullptr;       // secret
    const char* fail_hint = nullptr;
    const char* hint_url = nullptr;
    const char* need_real_name = nullptr;
    const char* kouss = nullptr;      // secret
    const char* acc_token = nullptr;  // secret
    const char* account = nullptr;
};

// Passed to ILoginCallback::notify; texts point into core memory.
struct _LoginResult_T {
    int32_t ack_code = 0;
    const char* imid = nullptr;
    const char* server_time = nullptr;
    int32_t first_use = 0;
    int32_t visible_ip = 0;
    int32_t zantoer = 0;
    int32_t zantoer_info = 0;
    const char* domain = nullptr;
    uint16_t port = 0;
    int32_t redirect_times = 0;
    _VerifyCode_T* v_code = nullptr;  // set when the server demands a verify code
    const char* s4seed = nullptr;
    _KickoutNotify_T* kickout = nullptr;  // set when the user was kicked out
    _LoginAckExtension_T* ext = nullptr;  // set on success and with some failures
    long long logid = 0;
};

// Device facts the application fills in place before the core connects; each
// field feeds the attribute of the same name of the login request's risk_params.
// The core zero-fills the record first; a null field counts as empty.
struct risk_params {
    const char* model;
    const char* imei;
    const char* mac;
    const char* device_sn;
    const char* cpu;
    const char* mem_size;
    const char* disk_size;
    const char* storage;
    const char* os_version;
    const char* file_system;
    const char* app_version;
    const char* sdk_version;
    const char* wifi;
    const char* ip;
    const char* cuid;
    const char* z;
    const char* idfa;
    const char* idfv;
    const char* m;
    const char* lal;
    const char* wifi_ssid;  // Base64 of the network name
    const char* wifi_bssid;
    const char* lt;  // login type
    const char* brand;
    const char* vc;
    const char* to;
    const char* vw;
    const char* mf;
    const char* net;
    const char* reso;
    const char* size;
};

enum _LoginState_T : int32_t {
    LS_UNLOGIN = 0,
    LS_LOGGEDIN = 1,
    LS_RETRYING = 2,
    LS_RETRYCOUNTING = 3,
    LS_OFFLINE = 4,
    LS_NULL = 5,
    LS_LOGGING = 6,
};

enum _NetworkChange_T : int32_t {
    NETWORK_CONNECTED = 0,
    NETWORK_DISCONNECTED = 1,
};

// Where a posted packet goes. Values 4 to 9 travel like MDT_IM_SERVER; values
// from 11 up are refused by postMessageWithType.
enum _MessageDestinationType : int32_t {
    MDT_IM_SERVER = 0,
    MDT_PUBLIC_ACCOUNT = 1,  // the public-account platform; never converted to protocol buffers
    MDT_BATCH = 2,           // a batch buffer: count, then length-prefixed packets
    MDT_IM_SERVER_SUB2 = 3,  // the IM server, frame subtype word 2
    MDT_USER_KEY = 10,       // decryptData only: unscramble a user key
};

// A code 0-15 that goes into bits 20-23 of every log id.
enum _LogIdClientType_T : int32_t {
    LICT_DEFAULT = 2,  // until initEnv sets one
    LICT_DESKTOP = 3,  // what the application passes
};

// Event codes of IEvtCallback::onError.
enum KoCoreEventCode : uint32_t {
    KOCORE_EVT_HEARTBEAT_ANSWER = 1000005,
    KOCORE_EVT_PUBLIC_LOGIN_OK = 1000006,
    KOCORE_EVT_PUBLIC_LOGIN_FAILED = 1000007,
    KOCORE_EVT_DNS_LOOKUP = 1000009,  // never reaches onError: goes to onDnsLookup
    KOCORE_EVT_SEND_FAILED = 1000010,
    KOCORE_EVT_USER_KEY_CHANGED = 1000020,
};

// Login result codes reported with _LoginState_T. The server's answers to the
// verify and login commands carry codes of the same catalogue (a failed
// answer's status is reported as it came); the core's own codes lie above 999.
enum KoCoreLoginCode : uint32_t {
    KOCORE_LOGIN_OK = 200,
    KOCORE_LOGIN_REFUSED = 400,
    KOCORE_LOGIN_SERVER_402 = 402,  // login answer: wrong password
    KOCORE_LOGIN_SECOND_PLATFORM_FAILED = 404,
    KOCORE_LOGIN_VERIFY_CODE_405 = 405,  // login answer: a verify code is needed
    KOCORE_LOGIN_VERIFY_CODE_410 = 410,  // login answer: the verify code was wrong
    KOCORE_LOGIN_VERIFY_CODE_411 = 411,  // login answer: a verify-code failure
    KOCORE_LOGIN_KICKED_OUT = 418,
    KOCORE_LOGIN_ACCOUNT_CONFLICT = 441,  // also the verify answer that resets the attempt
    KOCORE_LOGIN_CANCELLED = 465,
    KOCORE_LOGIN_SERVER_484 = 484,
    KOCORE_LOGIN_SECOND_VERIFY = 487,  // login answer: verify again; next commands ask vcode_mode 2
    KOCORE_LOGIN_SERVER_488 = 488,
    KOCORE_LOGIN_CONNECTION_FAILED = 100001,
    KOCORE_LOGIN_ANSWER_TIMEOUT = 16777722,
    KOCORE_LOGIN_VERIFY_TIMEOUT = 20121107,
};

}  // namespace kocore
