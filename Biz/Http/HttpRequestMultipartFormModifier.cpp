// The multipart form body. Names travel inside a quoted header parameter, so
// the three characters that could end it early are percent-escaped; file
// bytes are copied untouched.
#include "Biz/Http/HttpRequestMultipartFormModifier.h"

#include "Biz/Http/HttpRequestHeaderModifier.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/StringHelper.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace ko {
namespace {

constexpr const char* kMultipartLineEnd = "\r\n";

// The name with '"', CR and LF as %22, %0D and %0A.
std::string multipartEscapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A text value as it is; any other value in its text form.
std::string multipartValueText(const nlohmann::ordered_json& value) {
    return value.is_string() ? value.get<std::string>() : StringHelper::stringOrEmpty(value);
}

std::optional<std::string> multipartReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

HttpRequestMultipartFormModifier::HttpRequestMultipartFormModifier(nlohmann::ordered_json paramMap,
                                                                   FileDataMap fileDataMap)
    : m_boundary(StringHelper::generateGUID()),
      m_paramMap(paramMap.is_object() ? std::move(paramMap) : nlohmann::ordered_json::object()),
      m_fileDataMap(std::move(fileDataMap)) {}

HttpRequestMultipartFormModifier::HttpRequestMultipartFormModifier(nlohmann::ordered_json paramMap,
                                                                   const FileMap& fileMap)
    : HttpRequestMultipartFormModifier(std::move(paramMap), FileDataMap{}) {
    for (const auto& [name, path] : fileMap) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        std::optional<std::string> bytes = multipartReadFile(path);
        if (!bytes) {
            KO_LOG(LogHelper::kError,
                   "multipart: cannot read the file of field " + name + ": " + path.string());
            continue;
        }
        m_fileDataMap.emplace_back(name, FileEntry{path.filename().string(), std::move(*bytes)});
    }
}

std::string HttpRequestMultipartFormModifier::boundaryMultiPart() const {
    return "--" + m_boundary + kMultipartLineEnd;
}

std::string HttpRequestMultipartFormModifier::boundaryEnd() const {
    return "--" + m_boundary + "--";
}

HttpRequestModifier::HeaderModifiers HttpRequestMultipartFormModifier::headerModifiers() const {
    return {HttpRequestHeaderModifier::modifierWithKey("Content-Type",
                                                       "multipart/form-data; boundary=" + m_boundary)};
}

std::optional<std::string> HttpRequestMultipartFormModifier::modifyBodyData(
    std::optional<std::string>) const {
    std::string body;
    for (const auto& [name, value] : m_paramMap.items()) {
        body += boundaryMultiPart();
        body +=
            "Content-Disposition: form-data; name=\"" + multipartEscapedName(name) + "\"" + kMultipartLineEnd;
        body += kMultipartLineEnd;
        body += multipartValueText(value) + kMultipartLineEnd;
    }
    for (const auto& [name, entry] : m_fileDataMap) {
        body += boundaryMultiPart();
        body += "Content-Disposition: form-data; name=\"" + multipartEscapedName(name) + "\"; filename=\"" +
                multipartEscapedName(entry.fileName) + "\"" + kMultipartLineEnd;
        body += std::string("Content-Type: application/octet-stream; charset=utf-8") + kMultipartLineEnd;
        body += kMultipartLineEnd;
        body += entry.fileContentData;
        body += kMultipartLineEnd;
    }
    body += boundaryEnd();
    return body;
}

}  // namespace ko
