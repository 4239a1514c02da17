// The emulator's built-in routes. Parameters come from the query; sizes are
// bytes. Bodies are the pattern of httpEmuPatternByte unless stated.
//
//   /status?code=N          that status; 204 without a body, 206 with a
//                           Content-Range, others a short text body
//   /sized?bytes=N          Content-Length body
//   /chunked?bytes=N&chunk=K chunked body in K-byte chunks (default 1000)
//   /trickle?bytes=N&piece=P&every_ms=M  Content-Length body, P bytes every M ms
//   /stall-head?ms=M        reads the request, answers nothing for M ms
//                           (default: until the emulator stops), then 200
//   /stall-body?bytes=N     announces N bytes, sends half, then stalls
//   /reset-body?bytes=N     announces N bytes, sends half, then resets
//   /reset-head             resets the connection without answering
//   /watermark?value=V&bytes=N  "X-Watermark: V" and a body
//   /json/object, /json/array, /json/malformed   JSON bodies
//   /multipart-echo         echoes the request's Content-Type and body
//   /set-cookie             200 with "Set-Cookie: emu=1"
//   /redirect?to=T          302 to T
//   /copyright.txt          200 with an empty body (HEAD and GET alike)
//   /image/png              a 1x1 PNG; /image/empty: 200 with no body;
//   /image/garbage          200 with bytes that are no image
//   /json/fail?status=N     that status with a JSON body; status=reset resets
#include "HttpEmu.h"

#include <algorithm>
#include <charconv>

namespace ko::httpemu {

namespace {

std::uint64_t httpEmuNumber(const RecordedRequest& request, std::string_view name, std::uint64_t fallback) {
    const std::string text = request.query(name);
    std::uint64_t value = fallback;
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return fallback;
    return value;
}

// Writes pattern bytes [from, to) in pieces; false when the client went away.
bool httpEmuWritePattern(ResponseWriter& writer, std::uint64_t from, std::uint64_t to) {
    static const std::string block = [] {
        std::string bytes(26 * 10082, '\0');  // a multiple of 26, about 256 KiB
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = httpEmuPatternByte(i);
        return bytes;
    }();
    while (from < to) {
        const std::size_t skew = from % 26;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, block.size() - skew));
        if (!writer.write(std::string_view(block).substr(skew, n))) return false;
        from += n;
    }
    return true;
}

std::string httpEmuPattern(std::uint64_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = httpEmuPatternByte(i);
    return bytes;
}

ko::http::HeaderFields httpEmuLength(std::uint64_t size) {
    ko::http::HeaderFields fields;
    fields.set("Content-Length", std::to_string(size));
    return fields;
}

void httpEmuStatus(const RecordedRequest& request, ResponseWriter& writer) {
    const int code = static_cast<int>(httpEmuNumber(request, "code", 200));
    if (code == 204 || code == 304) {
        writer.head(code, {});
        return;
    }
    ko::http::HeaderFields fields;
    if (code == 206) {
        const std::string body = httpEmuPattern(100);
        fields.set("Content-Range", "bytes 0-99/1000");
        writer.sized(code, fields, body);
        return;
    }
    writer.sized(code, fields, "status " + std::to_string(code));
}

void httpEmuSized(const RecordedRequest& request, ResponseWriter& writer) {
    const auto size = httpEmuNumber(request, "bytes", 1000);
    if (writer.head(200, httpEmuLength(size))) httpEmuWritePattern(writer, 0, size);
}

void httpEmuChunked(const RecordedRequest& request, ResponseWriter& writer) {
    const auto size = httpEmuNumber(request, "bytes", 1000);
    const auto piece = std::max<std::uint64_t>(1, httpEmuNumber(request, "chunk", 1000));
    ko::http::HeaderFields fields;
    fields.set("Transfer-Encoding", "chunked");
    if (!writer.head(200, fields)) return;
    const std::string body = httpEmuPattern(size);
    for (std::uint64_t at = 0; at < size; at += piece)
        if (!writer.chunk(std::string_view(body).substr(at, piece))) return;
    writer.endChunks();
}

void httpEmuTrickle(const RecordedRequest& request, ResponseWriter& writer) {
    const auto size = httpEmuNumber(request, "bytes", 100);
    const auto piece = std::max<std::uint64_t>(1, httpEmuNumber(request, "piece", 10));
    const auto every = std::chrono::milliseconds(httpEmuNumber(request, "every_ms", 50));
    if (!writer.head(200, httpEmuLength(size))) return;
    for (std::uint64_t at = 0; at < size; at += piece) {
        if (at > 0 && !writer.pause(every)) return;
        if (!httpEmuWritePattern(writer, at, std::min(size, at + piece))) return;
    }
}

void httpEmuStallHead(const RecordedRequest& request, ResponseWriter& writer) {
    const auto ms = httpEmuNumber(request, "ms", 24 * 3600 * 1000ull);
    if (writer.pause(std::chrono::milliseconds(ms))) writer.sized(200, {}, "late");
}

void httpEmuStallBody(const RecordedRequest& request, ResponseWriter& writer) {
    const auto size = httpEmuNumber(request, "bytes", 1000);
    if (writer.head(200, httpEmuLength(size)) && httpEmuWritePattern(writer, 0, size / 2))
        writer.pause(std::chrono::hours(24));
}

void httpEmuResetBody(const RecordedRequest& request, ResponseWriter& writer) {
    const auto size = httpEmuNumber(request, "bytes", 1000);
    if (writer.head(200, httpEmuLength(size)) && httpEmuWritePattern(writer, 0, size / 2)) {
        writer.pause(std::chrono::milliseconds(20));  // let the half reach the client first
        writer.reset();
    }
}

void httpEmuWatermark(const RecordedRequest& request, ResponseWriter& writer) {
    ko::http::HeaderFields fields;
    fields.set("X-Watermark", request.query("value").empty() ? "true" : request.query("value"));
    writer.sized(200, fields, httpEmuPattern(httpEmuNumber(request, "bytes", 100)));
}

Route httpEmuJson(std::string body) {
    return [body = std::move(body)](const RecordedRequest&, ResponseWriter& writer) {
        ko::http::HeaderFields fields;
        fields.set("Content-Type", "application/json");
        writer.sized(200, fields, body);
    };
}

void httpEmuMultipartEcho(const RecordedRequest& request, ResponseWriter& writer) {
    ko::http::HeaderFields fields;
    fields.set("Content-Type", request.headers.value("Content-Type").value_or("application/octet-stream"));
    writer.sized(200, fields, request.body);
}

// A 1x1 transparent PNG.
const unsigned char kHttpEmuPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

Route httpEmuBytes(std::string contentType, std::string body) {
    return [contentType = std::move(contentType), body = std::move(body)](const RecordedRequest& request,
                                                                          ResponseWriter& writer) {
        ko::http::HeaderFields fields;
        fields.set("Content-Type", contentType);
        if (request.method == "HEAD") {
            fields.set("Content-Length", std::to_string(body.size()));
            writer.head(200, fields);
            return;
        }
        writer.sized(200, fields, body);
    };
}

void httpEmuJsonFail(const RecordedRequest& request, ResponseWriter& writer) {
    const std::string status = request.query("status");
    if (status == "reset") {
        writer.reset();
        return;
    }
    const int code = static_cast<int>(httpEmuNumber(request, "status", 500));
    ko::http::HeaderFields fields;
    fields.set("Content-Type", "application/json");
    writer.sized(code, fields, R"({"code":)" + std::to_string(code) + "}");
}

}  // namespace

void installBuiltInRoutes(HttpEmu& emu) {
    emu.setRoute("/status", httpEmuStatus);
    emu.setRoute("/sized", httpEmuSized);
    emu.setRoute("/chunked", httpEmuChunked);
    emu.setRoute("/trickle", httpEmuTrickle);
    emu.setRoute("/stall-head", httpEmuStallHead);
    emu.setRoute("/stall-body", httpEmuStallBody);
    emu.setRoute("/reset-body", httpEmuResetBody);
    emu.setRoute("/reset-head", [](const RecordedRequest&, ResponseWriter& writer) { writer.reset(); });
    emu.setRoute("/watermark", httpEmuWatermark);
    emu.setRoute("/json/object", httpEmuJson(R"({"code":0,"data":{"name":"emu","list":[1,2]}})"));
    emu.setRoute("/json/array", httpEmuJson(R"([{"id":1},{"id":2}])"));
    emu.setRoute("/json/malformed", httpEmuJson(R"({"code":0,"data":)"));
    emu.setRoute("/multipart-echo", httpEmuMultipartEcho);
    emu.setRoute("/copyright.txt", httpEmuBytes("text/plain", ""));
    emu.setRoute("/image/png",
                 httpEmuBytes("image/png", std::string(std::begin(kHttpEmuPng), std::end(kHttpEmuPng))));
    emu.setRoute("/image/empty", httpEmuBytes("image/png", ""));
    emu.setRoute("/image/garbage", httpEmuBytes("image/png", "these bytes are no image"));
    emu.setRoute("/json/fail", httpEmuJsonFail);
    emu.setRoute("/set-cookie", [](const RecordedRequest&, ResponseWriter& writer) {
        ko::http::HeaderFields fields;
        fields.set("Set-Cookie", "emu=1; Path=/");
        writer.sized(200, fields, "cookie set");
    });
    emu.setRoute("/redirect", [](const RecordedRequest& request, ResponseWriter& writer) {
        ko::http::HeaderFields fields;
        fields.set("Location", request.query("to").empty() ? "/sized" : request.query("to"));
        writer.sized(302, fields, "");
    });
}

}  // namespace ko::httpemu
