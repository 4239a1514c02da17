// The exception object and its conversions. Construction must stay cheap
// because guarded runs build one on every failure and throw sites build one
// per throw: the stack is recorded as raw return addresses (backtrace(), no
// allocation beyond the frame vector) and symbolised only when a log asks for
// it, inside this process, by backtrace_symbols() plus the C++ demangler.
// No symbolizer process is ever started.
#include "platform/Exception.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace ko {

struct Exception::Data {
    std::string name;
    std::string reason;
    std::string className;
    nlohmann::ordered_json userInfo;
    Error rawError;
    std::optional<Exception> innerException;
    std::vector<void*> frames;
};

namespace {

constexpr const char* kOwnClassName = "ko::Exception";
// Enough for any real call chain of this program; deeper stacks keep their innermost frames.
constexpr int kMaxFrames = 64;

// Records the call stack from `from` outwards: `from` is the return address of
// the function that wants its caller as the innermost frame
// (__builtin_return_address(0) there). Matching by address rather than by a
// frame count keeps the result right under inlining and sanitizer
// interceptors; if the address is not found the whole stack is kept.
__attribute__((noinline)) std::vector<void*> captureFrames(void* from) {
    void* buffer[kMaxFrames + 8];
    const int count = ::backtrace(buffer, kMaxFrames + 8);
    int first = std::min(count, 1);
    for (int i = 0; i < count && i < 8; ++i) {
        if (buffer[i] == from) {
            first = i;
            break;
        }
    }
    const int last = std::min(count, first + kMaxFrames);
    return std::vector<void*>(buffer + first, buffer + last);
}

std::string demangle(const char* mangled) {
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !plain) return mangled;
    std::string text(plain);
    std::free(plain);
    return text;
}

// backtrace_symbols() writes "module(symbol+0xoff) [0xaddr]"; the symbol part
// is demangled when there is one.
std::string symbolLine(std::size_t index, const char* raw) {
    std::string line(raw);
    const auto open = line.find('(');
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
        const std::string symbol = line.substr(open + 1, plus - open - 1);
        line.replace(open + 1, symbol.size(), demangle(symbol.c_str()));
    }
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%-3zu ", index);
    return prefix + line;
}

nlohmann::ordered_json withoutSlotKeys(nlohmann::ordered_json userInfo) {
    if (userInfo.is_object()) {
        userInfo.erase(Exception::kRawErrorKey);
        userInfo.erase(Exception::kInnerExceptionKey);
    }
    return userInfo;
}

}  // namespace

Exception::Exception() : Exception(std::string()) {}

Exception::Exception(std::string name, std::string reason, nlohmann::ordered_json userInfo, Error rawError,
                     std::optional<Exception> innerException) {
    auto data = std::make_shared<Data>();
    data->name = std::move(name);
    data->reason = std::move(reason);
    data->className = kOwnClassName;
    data->userInfo = withoutSlotKeys(std::move(userInfo));
    if (rawError.isError()) data->rawError = std::move(rawError);
    data->innerException = std::move(innerException);
    data->frames = captureFrames(__builtin_return_address(0));
    m_data = std::move(data);
}

Exception::Exception(std::shared_ptr<const Data> data) noexcept : m_data(std::move(data)) {}

const char* Exception::what() const noexcept {
    return m_data->reason.c_str();
}
const std::string& Exception::name() const {
    return m_data->name;
}
const std::string& Exception::reason() const {
    return m_data->reason;
}
const nlohmann::ordered_json& Exception::userInfo() const {
    return m_data->userInfo;
}
const Error& Exception::rawError() const {
    return m_data->rawError;
}
const std::string& Exception::className() const {
    return m_data->className;
}

const std::vector<void*>& Exception::callStackReturnAddresses() const {
    return m_data->frames;
}

const Exception* Exception::innerException() const {
    return m_data->innerException ? &*m_data->innerException : nullptr;
}

std::vector<std::string> Exception::callStackSymbols() const {
    return symbolsForFrames(m_data->frames);
}

std::vector<std::string> Exception::symbolsForFrames(const std::vector<void*>& frames) {
    std::vector<std::string> lines;
    if (frames.empty()) return lines;
    char** raw = ::backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
    if (!raw) return lines;
    lines.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) lines.push_back(symbolLine(i, raw[i]));
    std::free(raw);
    return lines;
}

std::string Exception::callStackText() const {
    std::string text;
    for (const auto& line : callStackSymbols()) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::string Exception::describeUserInfo() const {
    const auto& data = *m_data;
    if (data.userInfo.is_null() && !data.rawError.isError() && !data.innerException) return "(null)";
    nlohmann::ordered_json shown = data.userInfo.is_null() ? nlohmann::ordered_json::object() : data.userInfo;
    if (shown.is_object()) {
        if (data.rawError.isError()) shown[kRawErrorKey] = data.rawError.describe();
        if (data.innerException) {
            shown[kInnerExceptionKey] = data.innerException->name() + ": " + data.innerException->reason();
        }
    }
    // Log text must never throw: bytes that are not UTF-8 are replaced, not rejected.
    return shown.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Exception::raise() const {
    throw *this;
}

Exception Exception::fromCurrentException() {
    return fromExceptionPtr(std::current_exception());
}

Exception Exception::fromExceptionPtr(const std::exception_ptr& exception) {
    if (!exception) return Exception(kUnknownExceptionName, "no exception in flight");
    try {
        std::rethrow_exception(exception);
    } catch (const Exception& caught) {
        return caught;
    } catch (const std::exception& caught) {
        return fromStdException(caught);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        const std::string typeName = type ? demangle(type->name()) : std::string("(unknown type)");
        auto data = std::make_shared<Data>();
        data->name = kUnknownExceptionName;
        data->reason = "Unknown exception of type " + typeName;
        data->className = typeName;
        data->frames = captureFrames(__builtin_return_address(0));
        return Exception(std::shared_ptr<const Data>(std::move(data)));
    }
}

Exception Exception::fromStdException(const std::exception& exception) {
    if (const auto* own = dynamic_cast<const Exception*>(&exception)) return *own;
    auto data = std::make_shared<Data>();
    data->className = demangle(typeid(exception).name());
    data->name = data->className;
    data->reason = exception.what();
    if (const auto* nested = dynamic_cast<const std::nested_exception*>(&exception)) {
        if (auto cause = nested->nested_ptr()) {
            data->innerException = fromExceptionPtr(cause);
            data->rawError = data->innerException->rawError();
        }
    }
    data->frames = captureFrames(__builtin_return_address(0));
    return Exception(std::shared_ptr<const Data>(std::move(data)));
}

}  // namespace ko
