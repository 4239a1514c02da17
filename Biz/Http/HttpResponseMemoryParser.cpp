// The memory parser. The body line of the log passes SecretMask like every
// HTTP log line: answers of login and token services carry secrets.
#include "Biz/Http/HttpResponseMemoryParser.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/UnicodeText.h"
#include "platform/SecretMask.h"

namespace ko {

HttpResponseMemoryParser::HttpResponseMemoryParser()
    : m_stream(std::make_shared<http::MemoryOutputStream>()) {}

HttpResponseMemoryParser::~HttpResponseMemoryParser() {
    m_stream->close();
}

std::shared_ptr<http::OutputStream> HttpResponseMemoryParser::outputStream() {
    std::lock_guard lock(m_lock);
    if (m_stream->isSpent()) m_stream = std::make_shared<http::MemoryOutputStream>();
    return m_stream;
}

std::string HttpResponseMemoryParser::takeBody() {
    std::string body;
    {
        std::lock_guard lock(m_lock);
        body = m_stream->data();
        m_stream->close();
    }
    if (body.size() <= kMaxLoggedBodyBytes) {
        KO_LOG(LogHelper::kInfo, "dohttp: body= " + (UnicodeText::isValidUtf8(body) ? SecretMask::redact(body)
                                                                                    : std::string("(null)")));
    }
    return body;
}

HttpResultData HttpResponseMemoryParser::parseHttpResponse(const std::optional<http::URLResponse>&,
                                                           const Error&) {
    return takeBody();
}

}  // namespace ko
