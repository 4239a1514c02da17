// HttpResponseMemoryParser: keeps the body in memory and answers its bytes.
// A body of at most kMaxLoggedBodyBytes bytes is logged (secrets masked).
//
// Thread affinity: see IHttpResponseParser; the stream is guarded by a lock.
#pragma once

#include "Biz/Http/IHttpResponseParser.h"
#include "platform/http/OutputStreams.h"

#include <mutex>

namespace ko {

class HttpResponseMemoryParser : public IHttpResponseParser {
public:
    // Longest body written to the log.
    static constexpr std::size_t kMaxLoggedBodyBytes = 199;

    HttpResponseMemoryParser();
    ~HttpResponseMemoryParser() override;
    HttpResponseMemoryParser(const HttpResponseMemoryParser&) = delete;
    HttpResponseMemoryParser& operator=(const HttpResponseMemoryParser&) = delete;

    // The memory stream; a closed or failed one is replaced by a new empty one.
    std::shared_ptr<http::OutputStream> outputStream() override;
    // Closes the stream and answers the bytes written to it, whatever `error` says.
    HttpResultData parseHttpResponse(const std::optional<http::URLResponse>& response,
                                     const Error& error) override;

protected:
    // Closes the stream and answers its bytes, logging a short body.
    std::string takeBody();

private:
    std::mutex m_lock;
    std::shared_ptr<http::MemoryOutputStream> m_stream;  // guarded by m_lock
};

}  // namespace ko
