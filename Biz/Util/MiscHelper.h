// ko::MiscHelper: class-level helpers that convert data.
//
// JSON text to and from values (the most used helper of the application),
// the cleaning of text before it goes into the XML body of an IM message,
// the conversion of a stored high-definition voice clip into a WAV file,
// the upper-case MD5 text of a buffer, and three small mappings: base
// message id to time, client chat type to protocol chat type, and the
// server's error wording out of a failed request. Never instantiated.
//
// Thread affinity: every function is safe from any thread. Voice conversions
// run one at a time under a process-wide lock.
#pragma once

#include "Biz/interfaces/IHDVoiceDecoder.h"
#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class IEndpointDirectory;
class ILinkConfirmation;
struct HttpContext;
class IKoServerManager;
class IKoBMUser;

class MiscHelper {
public:
    using Json = nlohmann::ordered_json;

    // Where a failed request's error keeps the server's answer, in its
    // userInfo: an object with "ackCode" (integer), "error_msg" and
    // "error_msg_en" (texts, each optional).
    static constexpr const char* kPacketResponseKey = "KOIMSPacketResponse";
    // Deepest nesting of arrays and objects the JSON functions accept; deeper
    // values are a failure rather than a stack overflow later on.
    static constexpr std::size_t kMaxJsonDepth = 512;

    MiscHelper() = delete;

    // --- JSON ---------------------------------------------------------------
    // Compact JSON text (RFC 8259) of any value; "" for nullptr and, with one
    // level-3 log line, for a value JSON cannot express (a NaN or infinite
    // number, text that is not UTF-8, binary data, nesting beyond the limit).
    static std::string jsonStringFromObject(const Json* object);
    static std::string jsonStringFromObject(const Json& object);
    // The JSON text of any value, compact (indent -1) or pretty-printed with
    // `indent` spaces; none, silently, for a value JSON cannot express (see
    // above), with the reason in `failure` when given.
    static std::optional<std::string> writeJson(const Json& object, int indent = -1,
                                                std::string* failure = nullptr);
    // The array or object the UTF-8 text holds. Empty text gives nothing
    // silently; a bare string, number or literal, bad JSON or nesting beyond
    // the limit gives nothing with one level-3 log line.
    static std::optional<Json> objectFromJsonString(std::string_view text);
    static std::optional<Json> objectFromJsonData(std::string_view bytes);

    // --- XML text -------------------------------------------------------------
    // The text with the characters XML 1.0 forbids removed, counted in UTF-16
    // units: kept are TAB, LF, CR, U+0020-U+007E, U+00A0-U+D7FF,
    // U+E000-U+FFFD and complete surrogate pairs. Then, ignoring ASCII case,
    // "&#x0a;" becomes a line feed, "&#x09;" four spaces, and every other
    // reference "&#x[01]h;" (h a hexadecimal digit) is removed. Bad UTF-8
    // reads as one U+FFFD per bad byte, which is kept.
    static std::string filterInvalidXml(std::string_view text);
    static std::u16string filterInvalidXml(std::u16string_view text);

    // --- Voice ----------------------------------------------------------------
    // The path of the WAV file "<path>.wav" decoded from the clip at path. An
    // existing non-empty WAV file is returned without decoding. On failure
    // both the clip and the WAV file are deleted and "" is returned.
    static std::string convertHDVoiceToWav(const std::string& path, IHDVoiceDecoder& decoder);

    // --- Mappings -------------------------------------------------------------
    // The time a base message id was made: its bits above the lowest 20 are
    // milliseconds since 1970-01-01 UTC, truncated here to whole seconds.
    static std::chrono::sys_seconds baseMsgIdToTime(std::uint64_t baseMsgId);
    // The chat type that delete, recall, read-receipt and statistics requests
    // carry for a chat type of the message model (2->1, 3->2, 4->6, 7->7,
    // 8->100, anything else 0).
    static std::int32_t logTypeFromChatType(std::uint32_t chatType);
    // The server's wording for the user kept in a failed request's error
    // (see kPacketResponseKey), in the interface language: "error_msg" for
    // simplified Chinese, "error_msg_en" otherwise; nothing for no error, no
    // answer, acknowledgement code 200 or a missing field. A non-empty
    // wording is logged at level 3.
    static std::optional<std::string> autoTipsForSvrError(const Error* error);
    static std::optional<std::string> autoTipsForSvrError(const Error* error, bool isChineseInterface);

    // --- Digest ---------------------------------------------------------------
    // MD5 as 32 upper-case hexadecimal digits.
    static std::string dataToMd5(std::string_view data);
    // "磁盘空间(空闲/总共):<free>MB/<total>MB" of the file system of "/", in
    // units of 1,000,000 bytes; the empty text when it cannot be read.
    static std::string diskInfo();

    // --- Links (MiscHelperLinks.cpp) -----------------------------------------
    // Link types of checkURLType().
    enum LinkType : int {
        kLinkOther = 0,  // any other URL with a scheme
        kLinkWebNoScheme = 1,
        kLinkProductScheme = 2,  // "zanto://"
        kLinkEmail = 3,
        kLinkImWebPage = 4,  // a page of the IM web server
    };
    // The hosts links are compared with and what opening a link needs.
    struct LinkServices {
        std::string imWebHost;  // the IM web server's host as discovery answers it now
        std::string xpcHost;    // the XPC API server's host, likewise
        std::string toolHost;   // the internal tool service's host
        // Places the signed-in user's session cookie for a page URL; null: none.
        std::function<void(const std::string& url)> placeSessionCookie;
        // Hands a URL to the desktop; null: "xdg-open" in the background.
        std::function<bool(const std::string& url)> opener;
        // Asked before a link of a scheme other than http, https, mailto and
        // "zanto" is opened; null: such links are never opened.
        std::shared_ptr<ILinkConfirmation> confirmation;

        // The hosts of the deployment settings "biz.im_web_server" and
        // "biz.xpc_api_server" (through discovery's targetURLForDomain with
        // noProxy when `endpoints` is given) and "biz.internal_tool_host".
        static LinkServices fromDeployment(IEndpointDirectory* endpoints);
    };

    // Whether the whole text is an e-mail address (ignoring case).
    static bool isValidEmail(std::string_view text);
    static int checkURLType(const std::string& link, const LinkServices& services);
    // Type 1 gets "http://", type 3 "mailto:" (unless present); type 4 gets the
    // session cookie placed and, for an XPC page, "b=1" added. Nothing when
    // rewriting failed (logged).
    static std::optional<std::string> processLinkbyURLType(const std::string& link, int type,
                                                           const LinkServices& services);
    static bool isXpcLink(const std::string& link, const LinkServices& services);
    // A link text isParsableURL() accepts: the link itself when it already
    // is one, else with the characters a query may not hold percent-encoded
    // (existing escapes, "#", "/", ":" and "?" kept). On the internal tool
    // host everything from the first "#c=" on is cut.
    static std::string processLink(const std::string& link, const LinkServices& services);
    // Opens the link in the desktop's application for its scheme; a link
    // without "://" becomes "mailto:" (an e-mail address) or "http://". Other
    // schemes than http, https, mailto and "zanto" are opened only when the
    // confirmation allows. True when handed over.
    static bool openLink(const std::string& link, const LinkServices& services);
    // Opens the URL in the default browser (same scheme rule as openLink).
    static bool openUrlWithSafari(const std::string& url, const LinkServices& services);
    // Whether the text is an absolute URL a strict parser accepts: a scheme,
    // then only URL characters, "%" only before two hexadecimal digits and at
    // most one "#".
    static bool isParsableURL(std::string_view text);
    // The host of a URL text (no user info, port or brackets); empty when none.
    static std::string hostOfLink(std::string_view url);

    // The value's text form (a number's decimal digits, true/false as 1/0)
    // as UTF-8 with every byte but letters, digits and "-._~[]" as "%XX".
    static std::string queryStringEncode(const Json& value);
    static std::string queryStringEncode(std::string_view text);
    // The URL, "?" (or "&" when the URL holds a "?"), then the encoded pairs
    // of the object in order joined with "&".
    static std::string stringByAddQuery(const std::string& url, const Json& query);
    // The percent-decoded parameters of the URL's query; the first of a
    // repeated name wins. Empty for no query or a text that is no URL.
    static Json queryItemFormUrl(const std::string& url);
    // The raw (not decoded) name=value pairs after "?" (or of the whole text);
    // a later name wins; nothing when no item holds a pair.
    static std::optional<Json> decodeParamsFromURLString(const std::string& text);
    // The query (a leading "?" or "&" dropped) added with "?" or "&", before
    // the first "#" when there is one.
    static std::string appendQueryStringToURLString(const std::string& url, std::string_view query);
    // The URL with every `key` parameter removed and key=value (both encoded) appended.
    static std::string appendParamsToURLString(const std::string& url, const std::string& key,
                                               const Json& value);
    static std::string removeAssignedParamsFromUrlString(const std::string& url, const std::string& key);
    // Every occurrence of key replaced by value; "" for an empty template.
    static std::string replaceTemplateKeyToValue(const std::string& text, const std::string& key,
                                                 const std::string& value);
    // A copy of the request aimed at the IP address with "Host" set to the
    // host it had; nothing (logged) without a request.
    static std::optional<http::URLRequest> useIpReplaceHost(const http::URLRequest* request,
                                                            const std::string& ip);
    // --- Diagnosis (MiscHelperDiagnosis.cpp) ----------------------------------
    // Whether the text (7 to 15 characters) is four "."-separated integers of 0 to 255.
    static bool isValidIpAddr(std::string_view text);
    // A visible IPv4 address (lowest byte first) as dotted text; "" for 0.
    static std::string getVisibleIpStr(std::uint32_t visibleIp);
    // The signed-in user's visible address; "" without a user.
    static std::string getVisibleIpStr(const std::shared_ptr<IKoBMUser>& currentUser);
    // Whether one hosts-file line, spaces removed, is active and names one of
    // the hosts (logged at level 3 when it does).
    static bool isContainUnusualHost(std::string_view line, const std::vector<std::string>& hosts);
    // Whether the hosts file holds an active line naming one of the hosts;
    // false when the file cannot be read.
    static bool isHaveHost(const std::vector<std::string>& hosts,
                           const std::filesystem::path& hostsFile = "/etc/hosts");
    // Whether a line of the hosts file maps the URL's host alone to an IPv4
    // address (the host is matched literally, ignoring case); sets *isHosts.
    static bool checkHostsFileForURLString(const std::string& url, bool* isHosts,
                                           const std::filesystem::path& hostsFile = "/etc/hosts");
    // Memory figures in bytes from a meminfo file: cached = Cached + Buffers,
    // used = total - free - cached, freeShown = free + cached, pressure =
    // (MemTotal - MemAvailable) x 100 / MemTotal. Nothing when unreadable.
    struct MemoryFigures {
        std::uint64_t total = 0;
        std::uint64_t used = 0;
        std::uint64_t freeShown = 0;
        std::uint64_t cached = 0;
        int pressure = 0;
    };
    static std::optional<MemoryFigures> memoryFigures(const std::filesystem::path& meminfo = "/proc/meminfo");
    // Logs the figures at level 1 (nothing when unreadable).
    static void printMemoryInfo(const std::filesystem::path& meminfo = "/proc/meminfo");
    // 1 -> "true", 2 -> "false", anything else -> "unknown".
    static std::string getKoNDSInnerWorkStatusStr(int innerNetworkStatus);
    // The same of the server session manager's stored outcome; "unknown" without one.
    static std::string getKoNDSInnerWorkStatusStr(const IKoServerManager* serverManager);

    // The first IPv4 address the system resolver gives for the host (blocking);
    // the host itself when it is empty or does not resolve (logged).
    static std::string resolveIpByHost(const std::string& host);
    // The system proxy settings as a proxy dictionary ("HTTPEnable",
    // "HTTPProxy", "HTTPPort", the same for HTTPS, "ExceptionsList"): from
    // http_proxy / https_proxy / no_proxy (either case) of the environment,
    // `env` reading a variable (null: the process environment); the
    // application's own proxy setting ("host:port", empty: none) replaces both.
    // An empty object when no proxy is set.
    using EnvReader = std::function<std::optional<std::string>(const char* name)>;
    static Json getSystemProxySettings(const EnvReader& env = {}, const std::string& applicationProxy = {});
    static std::string getSystemProxyInfo(const Json& settings);
    static std::string getSystemProxyInfo();
    // Whether an HTTP or HTTPS proxy is switched on in the settings.
    static bool isHaveProxy(const Json& settings);
    static bool isHaveProxy();
    // The IM web server's and the web portal's hosts (through discovery's
    // no-proxy endpoint when `endpoints` is given) and the passport host.
    static std::vector<std::string> allUnusualHost(IEndpointDirectory* endpoints);
    // "host:port" of the proxy the settings give for the URL's scheme, unless
    // its host is one of the exceptions (a name, ".suffix" or "*"); "" for none.
    static std::string systemProxyForURL(const std::string& url, const Json& proxySettings);
    // Whether a hosts-file line (see checkHostsFileForURLString) or the proxy
    // settings redirect the URL; *isHosts tells which.
    static bool checkHttpProxyForURLString(const std::string& url, bool* isHosts, const Json& proxySettings,
                                           const std::filesystem::path& hostsFile = "/etc/hosts");
    // The hosts file cut to 1000 UTF-16 units; "" when it cannot be read.
    static std::string getSystemHostStr(const std::filesystem::path& hostsFile = "/etc/hosts");
    // Logs the hosts file and the proxy settings at level 1.
    static void printUserHostsSettings(const Json& proxySettings,
                                       const std::filesystem::path& hostsFile = "/etc/hosts");
    // "<pid> <command line>\r\n" of every process under `procRoot` whose
    // command line names one of the products (ignoring case); no shell runs.
    static std::string suspiciousProcesses(const std::vector<std::string>& products,
                                           const std::filesystem::path& procRoot = "/proc");
    // Logs suspiciousProcesses() of the deployment's "biz.security_products"
    // at level 1 when it found any.
    static void printSuspiciousProcess(const std::filesystem::path& procRoot = "/proc");
    // Logs diskInfo() at level 1.
    static void printDiskInfo();
    // HEAD "http://<updateHost>/copyright.txt", directly, 2 s: the completion
    // gets true, or false and the error (logged), once, on the worker pool.
    // An empty updateHost means the deployment's "biz.update_host".
    static void queryInnerWorkStatus(const HttpContext& context,
                                     std::function<void(bool reachable, const Error& error)> completion,
                                     const std::string& updateHost = {});
};

}  // namespace ko
