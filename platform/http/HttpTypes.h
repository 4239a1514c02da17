// ko::http: the plain records of one HTTP exchange shared by the transfer
// engine and the request layer above it: header fields, the request as it is
// built and sent, the response head, and the output stream a response body is
// written into.
//
// Thread affinity: records are values (copy to share); an OutputStream is used
// by one thread at a time.
#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ko::http {

// Header fields in the order they were set. Names compare case-insensitively;
// set() replaces every field of that name, append() joins a new value to an
// existing one with ", ", remove() drops the field.
class HeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    void set(std::string_view name, std::string_view value);
    void append(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    const std::vector<Field>& fields() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

    friend bool operator==(const HeaderFields&, const HeaderFields&) = default;

private:
    std::vector<Field> m_fields;
};

// A request as the request layer builds it and the engine sends it.
struct URLRequest {
    std::string url;  // absolute URL text; empty: no request
    std::string httpMethod = "GET";
    HeaderFields headers;
    std::optional<std::string> body;  // raw bytes; none: no body
    double timeoutInterval = 60.0;    // seconds without progress before the exchange fails
};

// The head of a response.
struct URLResponse {
    std::string url;     // the URL that answered
    bool isHttp = true;  // false for a response that is not HTTP
    int statusCode = 0;
    HeaderFields headers;
    std::int64_t expectedContentLength = -1;  // -1 when the head gives none
};

// Where a response body goes while it arrives. write() answers the bytes
// taken (possibly fewer than given) or -1 on an error, which error() then
// describes. A stream must be opened before the first write; writes to a
// closed stream fail.
class OutputStream {
public:
    enum class Status { NotOpen, Open, Closed, Error };

    virtual ~OutputStream() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual Status status() const = 0;
    virtual bool hasSpaceAvailable() const = 0;
    virtual std::int64_t write(const char* data, std::size_t size) = 0;
    virtual Error error() const = 0;
};

}  // namespace ko::http
