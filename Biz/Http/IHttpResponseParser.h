// IHttpResponseParser: receives the body of one HTTP exchange through an
// output stream while the request operation writes it, and afterwards turns
// it into the exchange's result.
//
// A parser may serve several attempts of one request in a row (retries after
// a failed attempt, which closes the stream). outputStream() therefore always
// answers a stream the next attempt can open and write: the current one while
// it is neither closed nor failed, otherwise a new one (see each parser).
//
// Thread affinity: outputStream() and parseHttpResponse() may be called from
// different threads (the transfer engine's and the caller's), never at once
// for one exchange; implementations guard their stream.
#pragma once

#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ko {

// What a parser makes of a body: nothing, the bytes (memory parser), a JSON
// object (JSON parser) or the path of the file written (file parser).
using HttpResultData =
    std::variant<std::monostate, std::string, nlohmann::ordered_json, std::filesystem::path>;

class IHttpResponseParser {
public:
    virtual ~IHttpResponseParser() = default;
    virtual std::shared_ptr<http::OutputStream> outputStream() = 0;
    // The result for the exchange that ended with `response` and `error`.
    // May throw a ko::Exception (the JSON parser's "JSONParsingException").
    virtual HttpResultData parseHttpResponse(const std::optional<http::URLResponse>& response,
                                             const Error& error) = 0;
};

}  // namespace ko
