// The exchange outcome; plain locked accessors.
#include "Biz/Http/URLResponseWrapper.h"

namespace ko {

std::optional<http::URLResponse> URLResponseWrapper::response() const {
    std::lock_guard lock(m_lock);
    return m_response;
}

void URLResponseWrapper::setResponse(std::optional<http::URLResponse> response) {
    std::lock_guard lock(m_lock);
    m_response = std::move(response);
}

Error URLResponseWrapper::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

void URLResponseWrapper::setError(Error error) {
    std::lock_guard lock(m_lock);
    m_error = std::move(error);
}

HttpResultData URLResponseWrapper::resultData() const {
    std::lock_guard lock(m_lock);
    return m_resultData;
}

void URLResponseWrapper::setResultData(HttpResultData resultData) {
    std::lock_guard lock(m_lock);
    m_resultData = std::move(resultData);
}

std::optional<http::URLResponse> URLResponseWrapper::httpResponse() const {
    std::lock_guard lock(m_lock);
    if (m_response && m_response->isHttp) return m_response;
    return std::nullopt;
}

}  // namespace ko
