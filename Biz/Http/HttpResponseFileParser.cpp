// The file parser. Only a stream that has not been opened, or is closed or
// failed, is ever replaced: bytes already flowing into an open file are never
// cut off by a late change of the append setting.
#include "Biz/Http/HttpResponseFileParser.h"

namespace ko {

HttpResponseFileParser::HttpResponseFileParser(std::filesystem::path filePath, bool append)
    : m_filePath(std::move(filePath)),
      m_append(append),
      m_stream(std::make_shared<http::FileOutputStream>(m_filePath, append)) {}

HttpResponseFileParser::~HttpResponseFileParser() {
    m_stream->close();
}

std::shared_ptr<http::OutputStream> HttpResponseFileParser::outputStream() {
    std::lock_guard lock(m_lock);
    if (m_stream->isSpent()) m_stream = std::make_shared<http::FileOutputStream>(m_filePath, m_append);
    return m_stream;
}

void HttpResponseFileParser::updateOutputStreamWithAppend(bool append) {
    std::lock_guard lock(m_lock);
    if (m_stream->status() == http::OutputStream::Status::Open) return;
    m_append = append;
    m_stream = std::make_shared<http::FileOutputStream>(m_filePath, append);
}

HttpResultData HttpResponseFileParser::parseHttpResponse(const std::optional<http::URLResponse>&,
                                                         const Error& error) {
    if (error.isError()) return std::monostate{};
    {
        std::lock_guard lock(m_lock);
        m_stream->close();
    }
    markAsDownloaded(m_filePath);
    return m_filePath;
}

void HttpResponseFileParser::markAsDownloaded(const std::filesystem::path&) {}

}  // namespace ko
