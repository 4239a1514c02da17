// HttpResponseFileParser: writes the body into a file and answers the file's
// path. The file is created (and, unless appending, truncated) only when the
// request operation opens the stream, i.e. when the response head arrived.
//
// Thread affinity: see IHttpResponseParser; the stream is guarded by a lock.
#pragma once

#include "Biz/Http/IHttpResponseParser.h"
#include "platform/http/OutputStreams.h"

#include <filesystem>
#include <mutex>

namespace ko {

class HttpResponseFileParser : public IHttpResponseParser {
public:
    explicit HttpResponseFileParser(std::filesystem::path filePath, bool append = false);
    ~HttpResponseFileParser() override;
    HttpResponseFileParser(const HttpResponseFileParser&) = delete;
    HttpResponseFileParser& operator=(const HttpResponseFileParser&) = delete;

    const std::filesystem::path& filePath() const { return m_filePath; }

    // The file stream; a closed or failed one is re-created with the current
    // append setting, so a retried attempt writes the file afresh (or appends).
    std::shared_ptr<http::OutputStream> outputStream() override;

    // Replaces the stream by a new one to filePath() with this append setting,
    // and keeps the setting for later re-creations, unless the stream is open:
    // an open stream is kept as it is.
    void updateOutputStreamWithAppend(bool append);

    // With an error: nothing, and the file keeps what was written. Otherwise
    // closes the stream, marks the file as downloaded, answers filePath().
    HttpResultData parseHttpResponse(const std::optional<http::URLResponse>& response,
                                     const Error& error) override;

protected:
    // Marks a finished download as coming from the network. Does nothing yet:
    // the desktop helpers that tag downloaded files are not part of this build.
    virtual void markAsDownloaded(const std::filesystem::path& path);

private:
    const std::filesystem::path m_filePath;
    std::mutex m_lock;
    bool m_append;                                     // guarded by m_lock
    std::shared_ptr<http::FileOutputStream> m_stream;  // guarded by m_lock
};

}  // namespace ko
