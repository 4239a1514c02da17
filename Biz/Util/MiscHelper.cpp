// The data-converting helpers of MiscHelper.
//
// JSON: nlohmann's ordered_json keeps object members in insertion order and
// keeps null apart from absent. Writing checks the value first: the library
// would silently write a NaN as null, and its recursive writer must not meet
// a value nested deeper than kMaxJsonDepth. Reading checks the nesting of the
// text with a cheap scan before parsing, for the same reason.
//
// XML cleaning works on UTF-8 in two passes over one output buffer sized to
// the input: a filter that copies allowed characters byte for byte (runs of
// plain ASCII at a time), then an in-place pass over the few "&" that turns
// control-character references into text or nothing. Every replacement is
// shorter than what it replaces, so the second pass never grows the text.
// Doing the filter first matters: removing a character can join the pieces
// of a reference ("&#x\x01" "1f;"), and the joined reference must go too.
// The reference pattern is fixed, so it is matched by hand rather than by a
// regular-expression engine. The UTF-16 overload states the same rules unit
// by unit and serves as the reference the UTF-8 form is checked against.
#include "Biz/Util/MiscHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/Environment.h"
#include "platform/Hex.h"
#include "platform/JsonNesting.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace ko {
namespace {

using Json = MiscHelper::Json;

void logError(const char* method, int line, const std::string& text) {
    LogHelper::logWithLevel(LogHelper::kError,
                            std::string("MiscHelper::") + method + ":" + std::to_string(line), text);
}

// Why the value cannot be written as JSON, or nullptr when it can (text
// encoding aside, which the writer itself checks).
const char* unwritable(const Json& value, std::size_t depth) {
    switch (value.type()) {
        case Json::value_t::number_float:
            return std::isfinite(value.get<double>()) ? nullptr
                                                      : "a number JSON cannot express (NaN or infinite)";
        case Json::value_t::binary:
            return "binary data has no JSON form";
        case Json::value_t::discarded:
            return "a discarded value has no JSON form";
        case Json::value_t::array:
        case Json::value_t::object:
            if (depth >= MiscHelper::kMaxJsonDepth) return "nesting too deep";
            for (const auto& item : value) {
                if (const char* why = unwritable(item, depth + 1)) return why;
            }
            return nullptr;
        default:
            return nullptr;
    }
}

// Whether arrays and objects in the JSON text nest no deeper than limit.
bool nestingWithin(std::string_view text, std::size_t limit) {
    return ko::jsonNestingViolationLine(text, limit) == 0;
}

std::optional<Json> parseContainer(std::string_view text, const char* method, int line) {
    if (text.empty()) return std::nullopt;
    std::string failure;
    if (!nestingWithin(text, MiscHelper::kMaxJsonDepth)) {
        failure = "nesting too deep";
    } else {
        try {
            Json value = Json::parse(text);
            if (value.is_array() || value.is_object()) return value;
            failure = "the text holds neither an array nor an object";
        } catch (const nlohmann::json::parse_error& e) {
            // The library's own message quotes the token it was reading, which
            // may be part of a token or password: only where and what is logged.
            failure = "parse error " + std::to_string(e.id) + " at byte " + std::to_string(e.byte);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    logError(method, line, "Json字符串转对象失败:" + failure);
    return std::nullopt;
}

// --- XML cleaning -------------------------------------------------------------

bool isAllowedUnit(char16_t u) {
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD);
}

// 1 for ASCII bytes that stay, 0 for ASCII bytes that go, 2 for the rest.
struct AsciiClass {
    unsigned char value[256];
    constexpr AsciiClass() : value() {
        for (int b = 0; b < 256; ++b)
            value[b] = b >= 0x80                                                           ? 2
                       : (b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E)) ? 1
                                                                                           : 0;
    }
};
constexpr AsciiClass kAscii;

// Length of the UTF-8 sequence at text[pos] and its scalar value, by the
// platform's rules; 0 for a bad byte.
std::size_t utf8Sequence(std::string_view text, std::size_t pos, char32_t& c) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    std::size_t need;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0)
        need = 1, c = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        need = 2, c = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        need = 3, c = lead & 0x07, minimum = 0x10000;
    else
        return 0;
    if (need >= text.size() - pos) return 0;
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<std::uint8_t>(text[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return need + 1;
}

// Appends the allowed characters of text to out (capacity text.size() + the
// growth of replaced bad bytes).
void filterCharacters(std::string_view text, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t run = pos;
        while (run < text.size() && kAscii.value[static_cast<std::uint8_t>(text[run])] == 1) ++run;
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos == text.size()) break;
        if (kAscii.value[static_cast<std::uint8_t>(text[pos])] == 0) {
            ++pos;
            continue;
        }
        char32_t c;
        const std::size_t used = utf8Sequence(text, pos, c);
        if (used == 0) {
            out.append("\xEF\xBF\xBD");  // U+FFFD, which XML allows
            ++pos;
            continue;
        }
        if (c >= 0x10000 || isAllowedUnit(static_cast<char16_t>(c))) out.append(text.data() + pos, used);
        pos += used;
    }
}

bool isHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What replaces the six units at text[i] (which start with "&"): nullptr
// when they are no control-character reference.
template <class Text>
const char* referenceReplacement(const Text& text, std::size_t i) {
    if (text.size() - i < 6 || text[i + 1] != '#' || (text[i + 2] | 0x20) != 'x' || text[i + 5] != ';')
        return nullptr;
    const auto high = text[i + 3];
    const auto low = text[i + 4];
    if ((high != '0' && high != '1') || !isHexDigit(low)) return nullptr;
    if (high == '0' && (low | 0x20) == 'a') return "\n";
    if (high == '0' && low == '9') return "    ";
    return "";
}

// Rewrites the control-character references of text in place.
void rewriteReferences(std::string& text) {
    char* data = text.data();
    const std::size_t size = text.size();
    const void* amp = std::memchr(data, '&', size);
    if (!amp) return;
    std::size_t read = static_cast<const char*>(amp) - data;
    std::size_t write = read;
    while (read < size) {
        if (data[read] != '&') {
            const void* next = std::memchr(data + read, '&', size - read);
            const std::size_t end = next ? static_cast<const char*>(next) - data : size;
            std::memmove(data + write, data + read, end - read);
            write += end - read;
            read = end;
            continue;
        }
        if (const char* replacement = referenceReplacement(text, read)) {
            const std::size_t length = std::strlen(replacement);
            std::memcpy(data + write, replacement, length);
            write += length;
            read += 6;
        } else {
            data[write++] = data[read++];
        }
    }
    text.resize(write);
}

}  // namespace

std::string MiscHelper::jsonStringFromObject(const Json* object) {
    if (!object) return {};
    return jsonStringFromObject(*object);
}

std::optional<std::string> MiscHelper::writeJson(const Json& object, int indent, std::string* failure) {
    if (const char* why = unwritable(object, 0)) {
        if (failure) *failure = why;
        return std::nullopt;
    }
    try {
        return object.dump(indent);
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
        return std::nullopt;
    }
}

std::string MiscHelper::jsonStringFromObject(const Json& object) {
    std::string failure;
    if (auto text = writeJson(object, -1, &failure)) return std::move(*text);
    logError(__func__, __LINE__, "对象转Json字符串失败:" + failure);
    return {};
}

std::optional<Json> MiscHelper::objectFromJsonString(std::string_view text) {
    return parseContainer(text, __func__, __LINE__);
}

std::optional<Json> MiscHelper::objectFromJsonData(std::string_view bytes) {
    return parseContainer(bytes, __func__, __LINE__);
}

std::string MiscHelper::filterInvalidXml(std::string_view text) {
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size());
    filterCharacters(text, out);
    rewriteReferences(out);
    return out;
}

std::u16string MiscHelper::filterInvalidXml(std::u16string_view text) {
    std::u16string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            kept += u;
            kept += text[++i];
        } else if (isAllowedUnit(u)) {
            kept += u;
        }
    }
    std::u16string out;
    out.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size();) {
        const char* replacement = kept[i] == u'&' ? referenceReplacement(kept, i) : nullptr;
        if (!replacement) {
            out += kept[i++];
            continue;
        }
        for (const char* r = replacement; *r; ++r) out += static_cast<char16_t>(*r);
        i += 6;
    }
    return out;
}

std::string MiscHelper::convertHDVoiceToWav(const std::string& path, IHDVoiceDecoder& decoder) {
    static std::mutex conversionLock;
    const std::lock_guard lock(conversionLock);
    namespace fs = std::filesystem;
    const std::string target = path + ".wav";
    const auto hasContent = [](const std::string& file) {
        std::error_code ec;
        const auto size = fs::file_size(fs::u8path(file), ec);
        return !ec && size > 0;
    };
    if (hasContent(target)) return target;
    if (decoder.RovurUDI_DecodeStream(path, target) == IHDVoiceDecoder::kOk && hasContent(target))
        return target;
    std::error_code ignored;
    fs::remove(fs::u8path(path), ignored);
    fs::remove(fs::u8path(target), ignored);
    return {};
}

std::chrono::sys_seconds MiscHelper::baseMsgIdToTime(std::uint64_t baseMsgId) {
    return std::chrono::sys_seconds(std::chrono::seconds(baseMsgId / 1048576000ULL));
}

std::int32_t MiscHelper::logTypeFromChatType(std::uint32_t chatType) {
    switch (chatType) {
        case 2:
            return 1;
        case 3:
            return 2;
        case 4:
            return 6;
        case 7:
            return 7;
        case 8:
            return 100;
        default:
            return 0;  // 5 and 6 included
    }
}

std::optional<std::string> MiscHelper::autoTipsForSvrError(const Error* error) {
    if (!error) return std::nullopt;
    return autoTipsForSvrError(error, Environment::getCurrentLanguage() == 1);
}

std::optional<std::string> MiscHelper::autoTipsForSvrError(const Error* error, bool isChineseInterface) {
    if (!error || !error->userInfo.is_object()) return std::nullopt;
    const auto response = error->userInfo.find(kPacketResponseKey);
    if (response == error->userInfo.end() || !response->is_object()) return std::nullopt;
    const auto code = response->find("ackCode");
    const int ackCode = code != response->end() && code->is_number_integer() ? code->get<int>() : 0;
    if (ackCode == 200) return std::nullopt;
    const auto wording = response->find(isChineseInterface ? "error_msg" : "error_msg_en");
    if (wording == response->end() || !wording->is_string()) return std::nullopt;
    const std::string tips = wording->get<std::string>();
    if (!tips.empty())
        logError(__func__, __LINE__,
                 "检测到服务器端推送了错误话术:code=" + std::to_string(ackCode) + ", errTips=" + tips);
    return tips;
}

std::string MiscHelper::dataToMd5(std::string_view data) {
    const auto digest = DataIMNET::md5Digest(data);
    return Hex::encode(digest.data(), digest.size(), Hex::kUpper);
}

std::string MiscHelper::diskInfo() {
    std::error_code error;
    const auto space = std::filesystem::space("/", error);
    if (error) return {};
    return "磁盘空间(空闲/总共):" + std::to_string(space.available / 1'000'000) + "MB/" +
           std::to_string(space.capacity / 1'000'000) + "MB";
}

}  // namespace ko
