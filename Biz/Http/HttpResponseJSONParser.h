// HttpResponseJSONParser: a memory parser whose result is the body read as a
// JSON object. A body that is not JSON (an empty one included) raises
// kParsingExceptionName; JSON that is not an object (an array, a number)
// gives no result.
//
// Thread affinity: see IHttpResponseParser.
#pragma once

#include "Biz/Http/HttpResponseMemoryParser.h"

namespace ko {

class HttpResponseJSONParser : public HttpResponseMemoryParser {
public:
    static constexpr const char* kParsingExceptionName = "JSONParsingException";
    // The error the exception wraps.
    static constexpr const char* kErrorDomain = "ko.json";
    static constexpr int kErrorCode = 3840;
    // Deepest nesting read; deeper input is refused before parsing.
    static constexpr std::size_t kMaxDepth = 512;

    // An object (ordered_json) or nothing; throws a ko::Exception named
    // kParsingExceptionName whose raw error says where the reading failed.
    HttpResultData parseHttpResponse(const std::optional<http::URLResponse>& response,
                                     const Error& error) override;
};

}  // namespace ko
