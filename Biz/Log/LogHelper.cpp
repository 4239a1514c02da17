// The application's logger: level filter, line format, settings file,
// temporary levels, packet printers, and the hand-over of scrambled records to
// the rolling files.
//
// Constraints: a filtered call costs an atomic load or two and builds nothing;
// an accepted one copies its message once and does the rest on the serial
// "logQueue", so lines reach the files in hand-over order. Nothing here may
// throw or log through ko::PlatformLog (whose sink may be this logger): a
// logger that fails while reporting a failure would hide the first one. The
// state is created once and never destroyed, so worker threads that log while
// the process ends find it still there.
#include "Biz/Log/LogHelper.h"

#include "Biz/Log/ByteAndInt.h"
#include "Biz/Log/KeyValueText.h"
#include "Biz/Log/ProcessMsgPortCon.h"
#include "Biz/Log/RC4Cipher.h"
#include "Biz/interfaces/IProcessMsgPortCon.h"
#include "platform/Deployment.h"
#include "platform/Paths.h"
#include "platform/PlatformLog.h"
#include "platform/SecretMask.h"
#include "platform/SerialQueue.h"
#include "platform/Utf16.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

namespace ko {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWhite = " \t\n\r\v\f";
constexpr std::int64_t kMaxTemporaryHours = 100000;  // about eleven years; keeps the delay in range
constexpr const char* kSettingsErrorDomain = "NSCocoaErrorDomain";

constexpr std::string_view kMessageMethods[] = {"method:msg_request", "method:msg_notify", "method:msg_sync",
                                                "method:tmsg_request"};
constexpr std::string_view kOfflineMethods[] = {"method:get_diff_msgs", "method:get_last_messages",
                                                "method:get_offline_msg"};
constexpr std::string_view kSendFrameHead = "\n[send packet]-----------------------------------------\n";
constexpr std::string_view kRecvFrameHead = "\n[recv packet]-----------------------------------------\n";
constexpr std::string_view kFrameTail = "\n[end]-------------------------------------------------";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhite);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kWhite);
    return text.substr(first, last - first + 1);
}

// The integer at the start of the text after white space, as the settings
// file's reader takes it: optional sign, digits, anything after ignored; 0
// when there are no digits; clamped to the 64-bit range.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && kWhite.find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int32_t leadingInt32(std::string_view text) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(leadingInteger(text), INT32_MIN, INT32_MAX));
}

// True when, after white space, a sign and zeros, the text starts with Y, y, T, t or 1-9.
bool leadingBool(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && kWhite.find(text[i]) != std::string_view::npos) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

void putDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// "yyyy-MM-dd HH:mm:ss.SSS" in local time. The calendar part is computed once
// per second and thread: lines come in bursts, and localtime_r is costly.
std::string timeStamp(Clock::WallTime now) {
    const auto sinceEpoch = now.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    thread_local std::int64_t cachedSecond = INT64_MIN;
    thread_local char cached[20];  // "yyyy-MM-dd HH:mm:ss"
    if (seconds.count() != cachedSecond) {
        const std::time_t secs = static_cast<std::time_t>(seconds.count());
        std::tm local{};
        localtime_r(&secs, &local);
        putDigits(cached, std::clamp(local.tm_year + 1900, 0, 9999), 4);
        cached[4] = '-';
        putDigits(cached + 5, local.tm_mon + 1, 2);
        cached[7] = '-';
        putDigits(cached + 8, local.tm_mday, 2);
        cached[10] = ' ';
        putDigits(cached + 11, local.tm_hour, 2);
        cached[13] = ':';
        putDigits(cached + 14, local.tm_min, 2);
        cached[16] = ':';
        putDigits(cached + 17, local.tm_sec, 2);
        cachedSecond = seconds.count();
    }
    std::string text(cached, 19);
    text += '.';
    char ms[3];
    putDigits(ms, static_cast<int>(millis), 3);
    text.append(ms, 3);
    return text;
}

// A packet cut into its head (first line and header lines, each with its CR
// LF) and its body (after the blank line).
struct PacketParts {
    std::string_view head;
    std::string_view body;
    bool hasHeaderLine(const std::string_view* lines, std::size_t count) const {
        std::size_t start = head.find("\r\n");
        while (start != std::string_view::npos && start + 2 < head.size()) {
            start += 2;
            const std::size_t end = head.find("\r\n", start);
            const std::string_view line =
                head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (std::find(lines, lines + count, line) != lines + count) return true;
            start = end;
        }
        return false;
    }
};

PacketParts splitPacket(std::string_view packet) {
    const std::size_t blank = packet.find("\r\n\r\n");
    if (blank == std::string_view::npos) return {packet, {}};
    return {packet.substr(0, blank + 2), packet.substr(blank + 4)};
}

struct State {
    std::atomic<std::int64_t> outputLevel{LogHelper::kInfo};
    std::atomic<std::int64_t> savedLevel{0};
    std::atomic<std::int32_t> uploadFileMaxCount{1};
    std::atomic<std::int32_t> realTimeLog{0};
    std::atomic<bool> logRecvPacket{false};

    std::shared_ptr<Clock> clock;
    fs::path appDataDir;
    std::string logKey;
    std::int32_t processId = 0;
    std::shared_ptr<IProcessMsgPortCon> realTimePort;
    std::shared_ptr<SerialQueue> lineQueue;
    std::shared_ptr<SerialQueue> uploadQueue;
    std::unique_ptr<RollingFileLogger> fileLogger;

    // Lines handed over and not yet written. One drain block is queued per
    // burst (when the list turns non-empty), not one block per line.
    struct PendingLine {
        std::int64_t level;
        std::string queueName;
        std::string message;
    };
    std::mutex pendingLock;
    std::vector<PendingLine> pending;

    std::mutex hooksLock;  // guards the two hooks below
    std::shared_ptr<const RollingFileLogger::UserIdProvider> userIdProvider;
    std::shared_ptr<const LogHelper::OfflineMessageDescriber> offlineDescriber;

    std::int64_t currentUserId() {
        std::shared_ptr<const RollingFileLogger::UserIdProvider> provider;
        {
            std::lock_guard lock(hooksLock);
            provider = userIdProvider;
        }
        return provider && *provider ? (*provider)() : 0;
    }
};

std::atomic<State*> g_state{nullptr};
std::mutex g_startLock;

State* buildState(LogHelper::Setup setup) {
    auto* s = new State;
    s->clock = setup.clock ? std::move(setup.clock) : Clock::defaultClock();
    s->appDataDir = setup.appDataDir.empty() ? Paths::appDataDir() : std::move(setup.appDataDir);
    s->logKey = !setup.logKey.empty() ? std::move(setup.logKey)
                                      : Deployment::instance().string(LogHelper::kLogKeySetting).value_or("");
    s->processId = setup.processId != 0 ? setup.processId : static_cast<std::int32_t>(::getpid());
    // Without a port of its own the logger mirrors lines to the process-wide one
    // (only while REAL_TIME_LOG is 1); the shared instance lives for the process.
    s->realTimePort = setup.realTimePort
                          ? std::move(setup.realTimePort)
                          : std::shared_ptr<IProcessMsgPortCon>(&ProcessMsgPortCon::sharedInstance(),
                                                                [](IProcessMsgPortCon*) {});
    if (setup.currentUserId)
        s->userIdProvider =
            std::make_shared<const RollingFileLogger::UserIdProvider>(std::move(setup.currentUserId));
    s->lineQueue = SerialQueue::create("logQueue", s->clock);
    s->uploadQueue = SerialQueue::create("uplogQueue", s->clock);
    s->fileLogger =
        std::make_unique<RollingFileLogger>([s] { return s->currentUserId(); }, s->clock, s->appDataDir);
    return s;
}

// Publishes the state, then reads the settings (which may log).
bool startLocked(LogHelper::Setup setup, std::unique_lock<std::mutex>& lock) {
    if (g_state.load(std::memory_order_acquire)) return false;
    g_state.store(buildState(std::move(setup)), std::memory_order_release);
    lock.unlock();
    LogHelper::checkLogSettings();
    return true;
}

State& state() {
    if (State* s = g_state.load(std::memory_order_acquire)) [[likely]]
        return *s;
    std::unique_lock lock(g_startLock);
    startLocked({}, lock);
    return *g_state.load(std::memory_order_acquire);
}

void callTap(std::int64_t level, std::string_view tag, std::string_view message) {
    if (PlatformLog::hasTap())
        PlatformLog::tap(static_cast<int>(std::clamp<std::int64_t>(level, INT_MIN, INT_MAX)), tag, message);
}

std::string taggedMessage(std::string_view tag, std::string_view text) {
    if (tag.empty()) return std::string(text);
    std::string message;
    message.reserve(tag.size() + text.size() + 6);
    message.append("[").append(tag).append("]\r\n").append(text).append("\r\n");
    return message;
}

// Step three of a line: filter, format, record, mirror.
void writeLine(State& s, std::int64_t level, std::string_view queueName, std::string_view message) {
    const Clock::WallTime now = s.clock->wallNow();
    if (level < s.outputLevel.load(std::memory_order_relaxed)) return;
    const char* levelName = LogHelper::stringForLevel(level);
    std::string line;
    line.reserve(message.size() + queueName.size() + 64);
    line.append("[").append(std::to_string(s.processId)).append(":").append(queueName).append("][");
    line.append(timeStamp(now)).append("][").append(levelName ? levelName : "(null)").append("] ");
    line.append(message);
    const std::string_view text = trimmed(line);
    LogHelper::appendCrptyToFile(text);
    if (s.realTimeLog.load(std::memory_order_relaxed) == 1 && s.realTimePort) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        s.realTimePort->sendMessage(text, static_cast<std::int32_t>(seconds));
    }
}

// On the line queue: writes every line handed over so far, in order.
void drainPending(State& s) {
    std::vector<State::PendingLine> batch;
    for (;;) {
        {
            std::lock_guard lock(s.pendingLock);
            batch.swap(s.pending);
        }
        if (batch.empty()) return;
        for (const auto& line : batch) writeLine(s, line.level, line.queueName, line.message);
        batch.clear();
    }
}

void submit(State& s, std::int64_t level, std::string_view message) {
    if (level < s.outputLevel.load(std::memory_order_relaxed)) return;
    if (s.lineQueue->isCurrent()) {
        // Already on the line queue: at once, after what was handed over before.
        drainPending(s);
        writeLine(s, level, s.lineQueue->label(), message);
        return;
    }
    bool schedule = false;
    {
        std::lock_guard lock(s.pendingLock);
        schedule = s.pending.empty();
        s.pending.push_back({level, SerialQueue::currentLabel(), std::string(message)});
    }
    if (schedule) s.lineQueue->post([&s] { drainPending(s); });
}

std::string framed(std::string_view head, std::string_view text) {
    std::string out;
    out.reserve(head.size() + text.size() + kFrameTail.size());
    out.append(head).append(text).append(kFrameTail);
    return out;
}

}  // namespace

// ---- set-up

bool LogHelper::start(Setup setup) {
    std::unique_lock lock(g_startLock);
    return startLocked(std::move(setup), lock);
}

void LogHelper::installPlatformSink() {
    PlatformLog::setSink(
        [](int level, std::string_view tag, std::string_view message) { logWithLevel(level, tag, message); });
}

void LogHelper::setUserIdProvider(RollingFileLogger::UserIdProvider provider) {
    State& s = state();
    auto next =
        provider ? std::make_shared<const RollingFileLogger::UserIdProvider>(std::move(provider)) : nullptr;
    std::lock_guard lock(s.hooksLock);
    s.userIdProvider = std::move(next);
}

void LogHelper::setOfflineMessageDescriber(OfflineMessageDescriber describer) {
    State& s = state();
    auto next = describer ? std::make_shared<const OfflineMessageDescriber>(std::move(describer)) : nullptr;
    std::lock_guard lock(s.hooksLock);
    s.offlineDescriber = std::move(next);
}

// ---- lines

bool LogHelper::willLog(std::int64_t level) {
    State& s = state();
    return level >= s.outputLevel.load(std::memory_order_relaxed) || PlatformLog::hasTap();
}

std::string LogHelper::tag(std::string_view function, int line) {
    std::string text(function);
    text += ':';
    text += std::to_string(line);
    return text;
}

void LogHelper::logWithLevel(std::int64_t level, std::string_view tag, std::string_view text) {
    State& s = state();
    if (!willLog(level)) return;
    callTap(level, tag, text);
    submit(s, level, taggedMessage(tag, text));
}

void LogHelper::log(std::string_view text) {
    logWithLevelAndMessage(kDebug, text);
}

void LogHelper::logWithLevelAndMessage(std::int64_t level, std::string_view message) {
    State& s = state();
    if (!willLog(level)) return;
    callTap(level, {}, message);
    submit(s, level, message);
}

void LogHelper::synclogWithLevel(std::int64_t level, std::string_view tag, std::string_view text) {
    State& s = state();
    callTap(level, tag, text);
    const std::string message = taggedMessage(tag, text);
    const auto queue = SerialQueue::current();
    writeLine(s, level, queue ? queue->label() : std::string("unknown"), message);
}

void LogHelper::synclogWithLevelAndMessage(std::int64_t level, std::string_view message) {
    State& s = state();
    callTap(level, {}, message);
    const auto queue = SerialQueue::current();
    writeLine(s, level, queue ? queue->label() : std::string("unknown"), message);
}

void LogHelper::logError(const Error& error) {
    if (!willLog(kError)) return;
    logWithLevelAndMessage(kError, "Error code " + std::to_string(error.code) + ": Domain: " + error.domain +
                                       " Description: " + error.message);
}

std::string LogHelper::describeException(const Exception& exception, bool willPrintStackSymbols) {
    std::string text;
    for (const Exception* current = &exception; current; current = current->innerException()) {
        if (current != &exception) text += kCausedBySeparator;
        text += current->className();
        text += ": ";
        text += current->name();
        text += "\nReason: ";
        text += current->reason();
        text += "\nUserInfo:";
        text += current->describeUserInfo();
        if (willPrintStackSymbols) {
            text += "\nCall Stack:\n";
            text += current->callStackText();
        }
    }
    return text;
}

void LogHelper::logException(const Exception* exception) {
    logException(exception, kError, true);
}

void LogHelper::logException(const Exception* exception, int level, bool willPrintStackSymbols) {
    if (!exception || !willLog(level)) return;
    const std::string text = describeException(*exception, willPrintStackSymbols);
    if (!text.empty()) logWithLevelAndMessage(level, text);
}

// ---- packets

std::string LogHelper::describeSendPacket(std::string_view packet) {
    const PacketParts parts = splitPacket(packet);
    const bool headOnly =
        currentLogLevel() != kDebug && parts.hasHeaderLine(kMessageMethods, std::size(kMessageMethods));
    return framed(kSendFrameHead, SecretMask::redact(headOnly ? parts.head : packet));
}

std::string LogHelper::describeRecvPacket(std::string_view packet) {
    State& s = state();
    const PacketParts parts = splitPacket(packet);
    if (currentLogLevel() != kDebug && parts.hasHeaderLine(kMessageMethods, std::size(kMessageMethods)))
        return framed(kRecvFrameHead, SecretMask::redact(parts.head));
    if (!parts.hasHeaderLine(kOfflineMethods, std::size(kOfflineMethods)))
        return framed(kRecvFrameHead, SecretMask::redact(packet));
    std::string text(parts.head);
    text += "\r\n";
    std::shared_ptr<const OfflineMessageDescriber> describer;
    {
        std::lock_guard lock(s.hooksLock);
        describer = s.offlineDescriber;
    }
    if (describer && *describer)
        for (const std::string& description : (*describer)(parts.body))
            text.append(description).append("\r\n");
    return framed(kRecvFrameHead, SecretMask::redact(text.empty() ? parts.head : std::string_view(text)));
}

void LogHelper::logSendPacket(std::string_view packet) {
    if (!willLog(kInfo)) return;
    logWithLevelAndMessage(kInfo, describeSendPacket(packet));
}

void LogHelper::logRecvPacket(std::string_view packet) {
    if (!willLog(kInfo)) return;
    logWithLevelAndMessage(kInfo, describeRecvPacket(packet));
}

// ---- settings

void LogHelper::setLogRecvPacket(bool on) {
    state().logRecvPacket.store(on, std::memory_order_relaxed);
}
bool LogHelper::logRecvPacket() {
    return state().logRecvPacket.load(std::memory_order_relaxed);
}
void LogHelper::setOutputLevel(std::int64_t level) {
    state().outputLevel.store(level, std::memory_order_relaxed);
}
std::int64_t LogHelper::currentLogLevel() {
    return state().outputLevel.load(std::memory_order_relaxed);
}
void LogHelper::setOutputFileMaxSize(std::int64_t bytes) {
    state().fileLogger->setOutputFileMaxSize(bytes);
}
void LogHelper::setOutputFileMaxCount(std::int32_t count) {
    state().fileLogger->setOutputFileMaxCount(count);
}
void LogHelper::setUploadFileMaxCount(std::int32_t count) {
    state().uploadFileMaxCount.store(count, std::memory_order_relaxed);
}
std::int32_t LogHelper::uploadFileMaxCount() {
    return state().uploadFileMaxCount.load(std::memory_order_relaxed);
}
void LogHelper::setRealTimeLog(std::int32_t flag) {
    state().realTimeLog.store(flag, std::memory_order_relaxed);
}
std::int32_t LogHelper::realTimeLog() {
    return state().realTimeLog.load(std::memory_order_relaxed);
}

void LogHelper::setLogLevel(std::int64_t level, std::int64_t durationHours) {
    State& s = state();
    const std::int64_t before = s.outputLevel.load(std::memory_order_relaxed);
    s.savedLevel.store(before, std::memory_order_relaxed);
    logWithLevelAndMessage(kInfo, "当前的 loglevel : " + std::to_string(before) +
                                      "\n要设置的 loglevel : " + std::to_string(level) +
                                      "\n设置后的 loglevel : " + std::to_string(level) +
                                      "\n有效时间  : " + std::to_string(durationHours));
    s.outputLevel.store(level, std::memory_order_relaxed);
    if (durationHours <= 0) return;
    const auto delay = std::chrono::hours(std::min(durationHours, kMaxTemporaryHours));
    s.lineQueue->after(delay, [&s] {
        const std::int64_t restored = s.savedLevel.load(std::memory_order_relaxed);
        s.outputLevel.store(restored, std::memory_order_relaxed);
        logWithLevelAndMessage(kInfo, "有效时间过后 loglevel : " + std::to_string(restored));
    });
}

const char* LogHelper::stringForLevel(std::int64_t level) {
    switch (level) {
        case kDebug:
            return "DEBUG";
        case kInfo:
            return "INFO";
        case kWarning:
            return "WARNING";
        case kError:
            return "ERROR";
        default:
            return nullptr;
    }
}

void LogHelper::checkLogSettings() {
    State& s = state();
    const fs::path file = s.appDataDir / kSettingsFileName;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        std::ifstream in;
        if (fs::is_regular_file(file, ec)) in.open(file, std::ios::binary);
        std::string text;
        if (in.is_open()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            logError(Error(kSettingsErrorDomain, 256,
                           "The file \"" + file.filename().string() + "\" couldn't be read."));
        } else {
            const nlohmann::ordered_json pairs = KeyValueText::decode(text, "=");
            const auto value = [&pairs](const char* key) -> const std::string* {
                const auto it = pairs.find(key);
                return it != pairs.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
            };
            if (const std::string* version = value("VERSION"); version && leadingInteger(*version) >= 5) {
                if (const auto* v = value("FILE_OUTPUT_LEVEL")) setOutputLevel(leadingInteger(*v));
                if (const auto* v = value("FILE_MAX_SIZE")) setOutputFileMaxSize(leadingInteger(*v));
                if (const auto* v = value("FILE_MAX_COUNT")) setOutputFileMaxCount(leadingInt32(*v));
                if (const auto* v = value("UPLOAD_MAX_COUNT")) setUploadFileMaxCount(leadingInt32(*v));
                if (const auto* v = value("REAL_TIME_LOG")) setRealTimeLog(leadingInt32(*v));
                if (const auto* v = value("PACKET_BASE64_LOG")) setLogRecvPacket(leadingBool(*v));
                return;
            }
        }
    }
    if (!Paths::ensureDir(s.appDataDir)) {
        logError(Error(kSettingsErrorDomain, 513, "Cannot create the folder " + s.appDataDir.string()));
        return;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << kDefaultSettingsText;
    out.close();
    if (!out)
        logError(
            Error(kSettingsErrorDomain, 512, "Cannot write " + file.string() + ": " + std::strerror(errno)));
}

// ---- records and files

void LogHelper::appendCrptyToFile(std::string_view line) {
    State& s = state();
    // A text never has more UTF-16 units than UTF-8 bytes: short lines skip the count.
    if (line.size() > kMaxLineUnits && utf16Length(line) > kMaxLineUnits) {
        const std::string_view cut = utf16Prefix(line, kMaxLineUnits);
        // A prefix one unit short means the cut fell between the halves of a
        // surrogate pair: that half does not encode, so the line is dropped.
        if (utf16Length(cut) != kMaxLineUnits) return;
        line = cut;
    }
    const std::string scrambled = RC4Cipher::RC4EncryteWithOrign(line, s.logKey);
    if (scrambled.empty()) return;
    std::uint8_t length[4];
    ByteAndInt::startInt(static_cast<std::int32_t>(scrambled.size()), length);
    s.fileLogger->appendLogCache(scrambled, std::string_view(reinterpret_cast<const char*>(length), 4));
}

void LogHelper::flushLog() {
    state().fileLogger->flushLog();
}
void LogHelper::stopLog() {
    state().fileLogger->flushLog();
}
RollingFileLogger& LogHelper::getFileLogger() {
    return *state().fileLogger;
}
std::uint64_t LogHelper::getFileSize() {
    return state().fileLogger->getFileSize();
}
fs::path LogHelper::getFileDirectory() {
    return state().fileLogger->logFolder();
}
std::shared_ptr<SerialQueue> LogHelper::logQueue() {
    return state().lineQueue;
}
std::shared_ptr<SerialQueue> LogHelper::uplogQueue() {
    return state().uploadQueue;
}
const std::string& LogHelper::logKey() {
    return state().logKey;
}

}  // namespace ko
