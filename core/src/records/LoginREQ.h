// LoginREQ: the login request the core sends, as kept in the login data cache.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <cstdint>
#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). Most fields are
// named after the attribute or header line the login command sends them as.
// Secrets: password, ztuss, ptoken, stoken, ko_token, kouss and the
// second-platform data are never logged.
class LoginREQ {
public:
    std::string priority;  // "20" for a login to the IM server
    std::string v_time;    // verify-code time
    std::string v_period;  // verify-code period
    std::string v_code;    // verify code: typed by the user or from the verify answer
    std::string v_url;     // verify-code picture address
    std::string account;   // login name
    std::string password;  // clear text; the login command sends md5hex(md5hex(pw))
    std::string imversion;
    std::string appid;
    std::string bind_device_id;
    std::string client_type;     // number as text
    std::string redirect_times;  // number as text
    std::string pc_code;
    std::string platform;
    std::string new_username;
    std::string kickout;  // "true", "false" or empty
    std::string device;
    std::string backup_ip;
    std::string lid_type;  // "0" when the request names none
    std::string ztuss;     // session cookie
    std::string ptoken;    // passport token
    std::string stoken;    // service token
    std::string uid;
    std::string is_dpass;
    std::string type;
    std::string ko_token;  // one-time login token
    std::string kouss;     // product session token
    std::string device_id_type;
    std::string device_id;
    std::string is_real_name;
    int32_t is_ipad = 0;  // non-zero: the login command sends is_ipad "1"
    int32_t sign_hash = 0;
    int32_t targetserver = 0;  // 0 the IM server, 1 a second-platform login

    // The login data of a second-platform login (or a copy of ztuss), kept in
    // a buffer of its own with one zero byte after the data; nullptr when none.
    const char* secondPlatformData() const { return m_data.data(); }
    // Bytes of data, without the zero byte.
    int32_t secondPlatformDataLength() const { return m_data.length(); }
    // Copies length bytes; a null pointer or a length of 0 or less clears.
    // false only when memory runs out (the data is cleared then).
    bool setSecondPlatformData(const void* data, int32_t length) { return m_data.assign(data, length); }

    // Logs the fields the cache dump shows; secrets only as "******".
    void dumpSelf() const;

private:
    // A zero-terminated byte buffer from the core's allocation tracker, copied
    // deeply: two requests never share one.
    class OwnedBuffer {
    public:
        OwnedBuffer() = default;
        OwnedBuffer(const OwnedBuffer& other) { assign(other.m_data, other.m_length); }
        OwnedBuffer(OwnedBuffer&& other) noexcept;
        OwnedBuffer& operator=(const OwnedBuffer& other);
        OwnedBuffer& operator=(OwnedBuffer&& other) noexcept;
        ~OwnedBuffer() { clear(); }

        bool assign(const void* data, int32_t length);
        void clear();
        const char* data() const { return m_data; }
        int32_t length() const { return m_length; }

    private:
        char* m_data = nullptr;  // m_length + 1 bytes, the last one 0
        int32_t m_length = 0;
    };

    OwnedBuffer m_data;
};

}  // namespace kocore
