// URLResponseWrapper: the outcome of one HTTP exchange as the request
// operation hands it to the request layer: the response head (none when no
// answer arrived), the error (isError() false on success) and the parsed
// result.
//
// Thread affinity: every accessor takes the wrapper's lock, so it may be
// read and written from any thread.
#pragma once

#include "Biz/Http/IHttpResponseParser.h"

#include <mutex>
#include <optional>

namespace ko {

class URLResponseWrapper {
public:
    URLResponseWrapper() = default;
    URLResponseWrapper(std::optional<http::URLResponse> response, Error error)
        : m_response(std::move(response)), m_error(std::move(error)) {}

    std::optional<http::URLResponse> response() const;
    void setResponse(std::optional<http::URLResponse> response);
    Error error() const;
    void setError(Error error);
    HttpResultData resultData() const;
    void setResultData(HttpResultData resultData);

    // response() when it is an HTTP response, otherwise none.
    std::optional<http::URLResponse> httpResponse() const;

private:
    mutable std::mutex m_lock;
    std::optional<http::URLResponse> m_response;  // guarded by m_lock
    Error m_error;                                // guarded by m_lock
    HttpResultData m_resultData;                  // guarded by m_lock
};

}  // namespace ko
