// The JSON parser. The error it raises names where the reading stopped but
// never quotes the body: the body may hold tokens or passwords.
#include "Biz/Http/HttpResponseJSONParser.h"

#include "Biz/Framework/ExceptionHelper.h"
#include "platform/JsonNesting.h"

namespace ko {

HttpResultData HttpResponseJSONParser::parseHttpResponse(const std::optional<http::URLResponse>&,
                                                         const Error&) {
    const std::string body = takeBody();
    std::string failure;
    if (const unsigned long line = jsonNestingViolationLine(body, kMaxDepth); line != 0) {
        failure = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels at line " +
                  std::to_string(line);
    } else {
        try {
            nlohmann::ordered_json value = nlohmann::ordered_json::parse(body);
            if (value.is_object()) return value;
            return std::monostate{};
        } catch (const nlohmann::json::parse_error& e) {
            failure = body.empty()
                          ? std::string("empty body")
                          : "parse error " + std::to_string(e.id) + " at byte " + std::to_string(e.byte);
        }
    }
    throw ExceptionHelper::exceptionWithError(
        Error(kErrorDomain, kErrorCode, "JSON text did not read: " + failure), kParsingExceptionName);
}

}  // namespace ko
