// HttpRequestMultipartFormModifier: a "multipart/form-data" body of text
// fields and file parts, and the content type that names its boundary.
//
// The body, every line ending in CR LF except the last:
//
//     --<boundary>                                      one part per field
//     Content-Disposition: form-data; name="<name>"
//
//     <value>
//     --<boundary>                                      one part per file
//     Content-Disposition: form-data; name="<name>"; filename="<file name>"
//     Content-Type: application/octet-stream; charset=utf-8
//
//     <bytes, unchanged>
//     --<boundary>--                                    no CR LF after it
//
// Field and file names are written with '"', CR and LF as %22, %0D and %0A,
// so a name cannot end the quoted text or the header line early. Values and
// file bytes are written as they are.
//
// Thread affinity: immutable after construction; safe from any thread.
#pragma once

#include "Biz/Http/HttpRequestModifier.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ko {

class HttpRequestMultipartFormModifier : public HttpRequestModifier {
public:
    struct FileEntry {
        std::string fileName;         // the "filename" of the part
        std::string fileContentData;  // the bytes, any values
    };
    // Field name to file entry, in the order the parts are written.
    using FileDataMap = std::vector<std::pair<std::string, FileEntry>>;
    // Field name to the path of the file to send.
    using FileMap = std::vector<std::pair<std::string, std::filesystem::path>>;

    // `paramMap`: an object of field name to value (a non-text value is
    // written in its text form, see StringHelper::stringOrEmpty); anything
    // else counts as no fields.
    HttpRequestMultipartFormModifier(nlohmann::ordered_json paramMap, FileDataMap fileDataMap);
    // Reads each file now: the part's file name is the path's last component.
    // A path that names nothing is left out; one that cannot be read (a
    // folder, no permission) is left out with an error line in the log.
    HttpRequestMultipartFormModifier(nlohmann::ordered_json paramMap, const FileMap& fileMap);

    // A new random UUID, upper-case, made once per modifier.
    const std::string& boundary() const { return m_boundary; }
    const nlohmann::ordered_json& paramMap() const { return m_paramMap; }
    const FileDataMap& fileDataMap() const { return m_fileDataMap; }

    // "--<boundary>\r\n", the line that opens each part.
    std::string boundaryMultiPart() const;
    // "--<boundary>--", the closing line (no line end).
    std::string boundaryEnd() const;

    // "Content-Type" = "multipart/form-data; boundary=<boundary>".
    HeaderModifiers headerModifiers() const override;
    // Ignores `body`: answers the multipart body.
    std::optional<std::string> modifyBodyData(std::optional<std::string> body) const override;

private:
    std::string m_boundary;
    nlohmann::ordered_json m_paramMap;
    FileDataMap m_fileDataMap;
};

}  // namespace ko
