// The link and query helpers of MiscHelper.
//
// Links are plain UTF-8 text throughout; the few URL facts needed (scheme,
// host, query, fragment) are read by hand so that a link is never changed by
// a round trip through a URL type. isParsableURL() is the strict acceptance
// test the repair and opening steps rely on.
#include "Biz/Util/MiscHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DesktopOpen.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "Biz/interfaces/ILinkConfirmation.h"
#include "platform/Deployment.h"
#include "platform/Subprocess.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>
#include <thread>

namespace ko {
namespace {

using Json = MiscHelper::Json;

std::string linksLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool linksContainsNoCase(std::string_view text, std::string_view what) {
    return linksLower(text).find(linksLower(what)) != std::string::npos;
}

bool linksStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && linksLower(text.substr(0, prefix.size())) == linksLower(prefix);
}

int linksHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding as UTF-8 ("+" stays); nothing for a bad escape or bytes
// that are not UTF-8.
std::optional<std::string> linksPercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = linksHexValue(text[i + 1]);
        const int lo = linksHexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    const icu::UnicodeString check = icu::UnicodeString::fromUTF8(out);
    std::string back;
    check.toUTF8String(back);
    if (back != out) return std::nullopt;
    return out;
}

std::string linksPercentEncode(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x80 && keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

void linksReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::vector<std::string> linksSplit(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string linksJoin(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string linksHostOfSetting(const char* path, IEndpointDirectory* endpoints) {
    const auto address = Deployment::instance().string(path);
    if (!address || address->empty()) return {};
    const std::string url = endpoints ? endpoints->targetURLForDomain(*address, true) : *address;
    return MiscHelper::hostOfLink(url);
}

// The scheme of a URL text in lower case; empty when it has none.
std::string linksSchemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = url[i];
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return linksLower(url.substr(0, colon));
}

bool linksOpensDirectly(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "zanto";
}

bool linksOpenWithXdgOpen(const std::string& url) {
    return openWithDesktop(url);
}

// Hands an absolute URL to the desktop when its scheme may be opened (or the
// user allowed it); false otherwise.
bool linksHandOver(const std::string& url, const MiscHelper::LinkServices& services) {
    if (!MiscHelper::isParsableURL(url)) throw std::invalid_argument("not a URL");
    const std::string scheme = linksSchemeOf(url);
    if (!linksOpensDirectly(scheme)) {
        if (!services.confirmation || !services.confirmation->confirmOpenLink(url)) {
            KO_LOG(LogHelper::kInfo, "link not opened, the user did not allow it: " + url);
            return false;
        }
    }
    return services.opener ? services.opener(url) : linksOpenWithXdgOpen(url);
}

}  // namespace

MiscHelper::LinkServices MiscHelper::LinkServices::fromDeployment(IEndpointDirectory* endpoints) {
    LinkServices services;
    services.imWebHost = linksHostOfSetting("biz.im_web_server", endpoints);
    services.xpcHost = linksHostOfSetting("biz.xpc_api_server", endpoints);
    services.toolHost = Deployment::instance().string("biz.internal_tool_host").value_or("");
    return services;
}

bool MiscHelper::isValidEmail(std::string_view text) {
    static const char* const kPattern =
        "^[A-Za-z0-9]+[-_.A-Za-z0-9]*@[A-Za-z0-9]+([-_][A-Za-z0-9]+)*\\.[A-Za-z0-9]+([-_][A-Za-z0-9]+)*"
        "(\\.[A-Za-z0-9]+([-_][A-Za-z0-9]+)*)*$";
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    static const std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(kPattern), UREGEX_CASE_INSENSITIVE, status));
    if (!compiled) return false;
    status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

int MiscHelper::checkURLType(const std::string& link, const LinkServices& services) {
    if (!linksContainsNoCase(link, "://"))
        return isValidEmail(link) || linksStartsWithNoCase(link, "mailto:") ? kLinkEmail : kLinkWebNoScheme;
    if (!services.imWebHost.empty() && link.find(services.imWebHost) != std::string::npos)
        return kLinkImWebPage;
    if (link.rfind("zanto://", 0) == 0) return kLinkProductScheme;
    return kLinkOther;
}

std::optional<std::string> MiscHelper::processLinkbyURLType(const std::string& link, int type,
                                                            const LinkServices& services) {
    try {
        switch (type) {
            case kLinkWebNoScheme:
                return "http://" + link;
            case kLinkEmail:
                return linksStartsWithNoCase(link, "mailto:") ? link : "mailto:" + link;
            case kLinkImWebPage: {
                if (services.placeSessionCookie) services.placeSessionCookie(link);
                if (isXpcLink(link, services)) return stringByAddQuery(link, Json{{"b", 1}});
                return link;
            }
            default:
                return link;
        }
    } catch (const std::exception& e) {
        KO_LOG(LogHelper::kDebug, "Failed to open link: " + link + " (" + e.what() + ")");
    } catch (...) {
        KO_LOG(LogHelper::kDebug, "Failed to open link: " + link);
    }
    return std::nullopt;
}

bool MiscHelper::isXpcLink(const std::string& link, const LinkServices& services) {
    const std::string host = hostOfLink(link);
    return !host.empty() && host == services.xpcHost;
}

std::string MiscHelper::processLink(const std::string& link, const LinkServices& services) {
    if (isParsableURL(link)) return link;
    std::string out = linksPercentEncode(link, "-._~!$&'()*+,;=:@/?");
    for (const auto& [escaped, plain] : {std::pair{"%25", "%"}, std::pair{"%23", "#"}, std::pair{"%2F", "/"},
                                         std::pair{"%3A", ":"}, std::pair{"%3F", "?"}})
        linksReplaceAll(out, escaped, plain);
    if (!services.toolHost.empty() && out.find(services.toolHost) != std::string::npos) {
        const auto cut = out.find("#c=", 1);
        if (cut != std::string::npos) out.erase(cut);
    }
    return out;
}

bool MiscHelper::openLink(const std::string& link, const LinkServices& services) {
    KO_LOG(LogHelper::kInfo, "准备打开链接:" + link);
    try {
        std::string url = link;
        if (!linksContainsNoCase(link, "://")) {
            if (isValidEmail(link) || linksStartsWithNoCase(link, "mailto:"))
                url = linksStartsWithNoCase(link, "mailto:") ? link : "mailto:" + link;
            else
                url = "http://" + link;
        }
        return linksHandOver(url, services);
    } catch (...) {
        KO_LOG(LogHelper::kError, "Failed to open link: " + link);
        return false;
    }
}

bool MiscHelper::openUrlWithSafari(const std::string& url, const LinkServices& services) {
    KO_LOG(LogHelper::kInfo, "open url: " + url);
    try {
        return linksHandOver(url, services);
    } catch (...) {
        KO_LOG(LogHelper::kError, "Failed to open link: " + url);
        return false;
    }
}

bool MiscHelper::isParsableURL(std::string_view text) {
    if (linksSchemeOf(text).empty()) return false;
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    int fragments = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || linksHexValue(text[i + 1]) < 0 || linksHexValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if (c == '#') {
            if (++fragments > 1) return false;
        } else if (c >= 0x80 ||
                   !(std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos)) {
            return false;
        }
    }
    return true;
}

std::string MiscHelper::hostOfLink(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    std::string_view host = url.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string_view::npos ? std::string() : std::string(host.substr(1, close - 1));
    }
    return std::string(host.substr(0, host.find(':')));
}

std::string MiscHelper::queryStringEncode(std::string_view text) {
    return linksPercentEncode(text, "-._~[]");
}

std::string MiscHelper::queryStringEncode(const Json& value) {
    if (value.is_string()) return queryStringEncode(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_null()) return queryStringEncode(std::string_view("<null>"));
    return queryStringEncode(std::string_view(value.dump()));
}

std::string MiscHelper::stringByAddQuery(const std::string& url, const Json& query) {
    std::vector<std::string> pairs;
    if (query.is_object()) {
        for (const auto& [key, value] : query.items())
            pairs.push_back(queryStringEncode(std::string_view(key)) + "=" + queryStringEncode(value));
    }
    return url + (url.find('?') == std::string::npos ? "?" : "&") + linksJoin(pairs, "&");
}

Json MiscHelper::queryItemFormUrl(const std::string& url) {
    Json result = Json::object();
    if (!isParsableURL(url)) return result;
    const auto question = url.find('?');
    if (question == std::string::npos) return result;
    const auto hash = url.find('#', question);
    const std::string query =
        url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
    auto items = linksSplit(query, '&');
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->empty()) continue;
        const auto eq = it->find('=');
        const std::string rawName = eq == std::string::npos ? *it : it->substr(0, eq);
        const std::string rawValue = eq == std::string::npos ? std::string() : it->substr(eq + 1);
        const std::string name = linksPercentDecode(rawName).value_or("");
        if (name.empty()) continue;
        result[name] = linksPercentDecode(rawValue).value_or("");
    }
    return result;
}

std::optional<Json> MiscHelper::decodeParamsFromURLString(const std::string& text) {
    std::string part = text;
    if (text.find('?') != std::string::npos) {
        const auto pieces = linksSplit(text, '?');
        if (pieces.size() > 1) part = pieces[1];
    }
    Json result = Json::object();
    bool any = false;
    for (const auto& item : linksSplit(part, '&')) {
        const auto pieces = linksSplit(item, '=');
        if (pieces.size() < 2) continue;
        result[pieces[0]] = pieces[1];
        any = true;
    }
    if (!any) return std::nullopt;
    return result;
}

std::string MiscHelper::appendQueryStringToURLString(const std::string& url, std::string_view query) {
    if (!query.empty() && (query.front() == '?' || query.front() == '&')) query.remove_prefix(1);
    const std::string piece = (url.find('?') == std::string::npos ? "?" : "&") + std::string(query);
    const auto hash = url.find('#');
    if (hash == std::string::npos) return url + piece;
    return url.substr(0, hash) + piece + url.substr(hash);
}

std::string MiscHelper::appendParamsToURLString(const std::string& url, const std::string& key,
                                                const Json& value) {
    const std::string base = removeAssignedParamsFromUrlString(url, key);
    return appendQueryStringToURLString(
        base, queryStringEncode(std::string_view(key)) + "=" + queryStringEncode(value));
}

std::string MiscHelper::removeAssignedParamsFromUrlString(const std::string& url, const std::string& key) {
    if (url.find('?') == std::string::npos) return url;
    const auto pieces = linksSplit(url, '?');
    std::vector<std::string> kept;
    for (auto& item : linksSplit(pieces[1], '&')) {
        if (item.substr(0, item.find('=')) != key) kept.push_back(std::move(item));
    }
    if (kept.empty()) return pieces[0];
    return pieces[0] + "?" + linksJoin(kept, "&");
}

std::string MiscHelper::replaceTemplateKeyToValue(const std::string& text, const std::string& key,
                                                  const std::string& value) {
    if (text.empty()) return {};
    std::string out = text;
    linksReplaceAll(out, key, value);
    return out;
}

std::optional<http::URLRequest> MiscHelper::useIpReplaceHost(const http::URLRequest* request,
                                                             const std::string& ip) {
    if (!request) {
        KO_LOG(LogHelper::kError, "request为空，无法替换--->");
        return std::nullopt;
    }
    http::URLRequest copy = *request;
    const std::string host = hostOfLink(request->url);
    if (!host.empty()) {
        if (const auto at = copy.url.find(host); at != std::string::npos)
            copy.url.replace(at, host.size(), ip);
    }
    copy.headers.set("Host", host);
    return copy;
}

}  // namespace ko
