// ko::Exception: the exception object of every layer above the IM core,
// alongside ko::Error.
//
// An Exception carries a name (what kind of failure, e.g.
// "BlockOperationException"), a reason (the text for logs and people), a
// user-info dictionary of plain values, and two typed slots the exception model
// wraps: the raw error ("RAW_ERROR") and the inner exception
// ("INNER_EXCEPTION"). The slots are kept as real members rather than inside
// the JSON so that rawError() and innerException() give back exactly what was
// wrapped; describeUserInfo() shows them under their keys for logs.
//
// Every Exception records the call stack of the place it was constructed (the
// throw site in practice) as raw return addresses; the text form is made only
// when asked for, by the C library's in-process symbol lookup.
//
// It is thrown and caught as a C++ exception: it derives from std::exception
// and what() is the reason. The data is immutable and shared, so copies (the
// runtime copies thrown objects) are cheap and never throw. Guarded runs catch
// everything and turn it into an Exception with fromCurrentException().
//
// Thread affinity: a plain immutable value; any thread may copy or read it.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class Exception : public std::exception {
public:
    // User-info keys under which the typed slots are shown.
    static constexpr const char* kRawErrorKey = "RAW_ERROR";
    static constexpr const char* kInnerExceptionKey = "INNER_EXCEPTION";

    // Name given to exceptions converted from something that is not a std::exception.
    static constexpr const char* kUnknownExceptionName = "UnknownException";

    // An exception with no name, reason or user info.
    Exception();

    // userInfo is null (none) or an object of plain values. Any "RAW_ERROR" or
    // "INNER_EXCEPTION" entry in it is dropped: those keys belong to the slots.
    // A rawError that is not an error (Error::isError() false) means none.
    explicit Exception(std::string name, std::string reason = {}, nlohmann::ordered_json userInfo = nullptr,
                       Error rawError = {}, std::optional<Exception> innerException = std::nullopt);

    Exception(const Exception&) noexcept = default;
    Exception& operator=(const Exception&) noexcept = default;
    ~Exception() override = default;

    const char* what() const noexcept override;

    // Empty text means none.
    const std::string& name() const;
    const std::string& reason() const;
    // Null when the exception has no user info, otherwise an object.
    const nlohmann::ordered_json& userInfo() const;

    // The wrapped error; an Error with isError() false when there is none.
    const Error& rawError() const;
    // The wrapped exception, or nullptr. Valid as long as this exception (or a copy) lives.
    const Exception* innerException() const;

    // The type this exception stands for in logs: "ko::Exception", or the C++
    // type of the foreign exception it was converted from.
    const std::string& className() const;

    // The recorded return addresses, innermost first (at most 64).
    const std::vector<void*>& callStackReturnAddresses() const;
    // One line per frame, innermost first: index, module, symbol (demangled
    // where the module exports it), offset and address.
    std::vector<std::string> callStackSymbols() const;
    // The same lines joined with "\n".
    std::string callStackText() const;
    // The lines callStackSymbols() makes of any return addresses (innermost first).
    static std::vector<std::string> symbolsForFrames(const std::vector<void*>& frames);

    // The user info as one JSON text, with the slots shown under their keys:
    // the raw error as "domain(code): message" (its own user info left out, as
    // in every log line of an error) and the inner exception as "name: reason".
    std::string describeUserInfo() const;

    // Throws a copy of this exception.
    [[noreturn]] void raise() const;

    // Converts whatever is in flight (call inside a catch block) or held by
    // an exception_ptr. A ko::Exception comes back unchanged, stack included.
    // A std::exception becomes one named and classed after its C++ type, with
    // what() as its reason and its std::nested_exception cause, if any, as the
    // inner exception; anything else becomes "UnknownException". A foreign
    // exception carries no stack of its throw site, so the stack recorded is
    // the conversion site's.
    static Exception fromCurrentException();
    static Exception fromExceptionPtr(const std::exception_ptr& exception);
    static Exception fromStdException(const std::exception& exception);

private:
    struct Data;
    explicit Exception(std::shared_ptr<const Data> data) noexcept;

    std::shared_ptr<const Data> m_data;
};

}  // namespace ko
