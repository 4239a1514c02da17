// ko::LogHelper: the one logging entry point of the application.
//
// Every part of the program hands it a level, a tag and a text. It filters by
// the output level, makes one line "[pid:queue][yyyy-MM-dd HH:mm:ss.SSS][LEVEL] message",
// scrambles it with the log key (deployment setting "biz.log_key") and hands
// it as a length-prefixed record to the per-user rolling files of its
// RollingFileLogger. It reads "logSetting.cfg" in the application's data
// folder once, at first use (writing the default text when the file is
// missing or outdated), can lower or raise the level for some hours, mirrors
// lines to a real-time port when asked to, and formats packets, errors and
// exception chains for the log.
//
// There are no instances: the state is process-wide and set up on first use,
// or by start() with injected parts (clock, data folder, user id, port) before
// that. Asynchronous lines are formatted and written in hand-over order on the
// serial "logQueue"; the sync* variants write on the caller's thread.
//
// Every message taken in also goes to ko::PlatformLog's tap when one is set
// (tests record through it), before the level filter.
//
// Secrets: packet texts pass ko::SecretMask before they are logged; callers
// must not hand other secrets in.
//
// Thread affinity: every operation is a static function, safe from any thread.
#pragma once

#include "Biz/Log/RollingFileLogger.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Exception.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class IProcessMsgPortCon;
class SerialQueue;

class LogHelper {
public:
    // Levels, as written in every log line.
    enum LogLevel : int { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

    // Separator between an exception and its inner exception in logException().
    static constexpr const char* kCausedBySeparator = "\n===Caused By===\n";
    // Longest line written, in UTF-16 code units.
    static constexpr std::size_t kMaxLineUnits = 18432;
    static constexpr const char* kSettingsFileName = "logSetting.cfg";
    // What checkLogSettings() writes when the file is missing or outdated.
    static constexpr const char* kDefaultSettingsText =
        "VERSION=5\nFILE_OUTPUT_LEVEL=1\nFILE_MAX_SIZE=10485760\nFILE_MAX_COUNT=20\n"
        "UPLOAD_MAX_COUNT=1\nREAL_TIME_LOG=0\nPACKET_BASE64_LOG=0";
    // The deployment setting that holds the scrambling key.
    static constexpr const char* kLogKeySetting = "biz.log_key";

    // Cuts the embedded offline messages out of a "get_offline_msg" style
    // reply body and answers one description per message.
    using OfflineMessageDescriber = std::function<std::vector<std::string>(std::string_view body)>;

    // Parts of the process-wide state; empty members take the defaults.
    struct Setup {
        std::shared_ptr<Clock> clock;                      // default Clock::defaultClock()
        std::filesystem::path appDataDir;                  // default Paths::appDataDir()
        RollingFileLogger::UserIdProvider currentUserId;   // default: nobody signed in
        std::shared_ptr<IProcessMsgPortCon> realTimePort;  // default: ProcessMsgPortCon::sharedInstance()
        std::string logKey;                                // default: the deployment setting
        std::int32_t processId = 0;                        // default: getpid()
    };

    LogHelper() = delete;

    // Sets up the state with these parts (and reads the settings file). Only
    // before the first use; answers false, changing nothing, afterwards.
    static bool start(Setup setup);
    // Makes ko::PlatformLog hand its lines to this logger.
    static void installPlatformSink();
    // Where the signed-in user's id comes from (the login layer sets it).
    static void setUserIdProvider(RollingFileLogger::UserIdProvider provider);
    static void setOfflineMessageDescriber(OfflineMessageDescriber describer);

    // Whether a line of the level would be written now (or ko::PlatformLog's
    // tap wants every message); call sites test it before building costly
    // texts (KO_LOG does).
    static bool willLog(std::int64_t level);
    // The "function:line" tag of a call site.
    static std::string tag(std::string_view function, int line);

    // The usual call: below the output level nothing is built; otherwise the
    // message "[tag]\r\ntext\r\n" (plain text when the tag is empty) is written.
    static void logWithLevel(std::int64_t level, std::string_view tag, std::string_view text);
    // An untagged message at level kDebug.
    static void log(std::string_view text);
    // One line, written asynchronously on the line queue.
    static void logWithLevelAndMessage(std::int64_t level, std::string_view message);
    // As logWithLevel(), without testing the level first, written at once on
    // the caller's thread (used while the application ends).
    static void synclogWithLevel(std::int64_t level, std::string_view tag, std::string_view text);
    static void synclogWithLevelAndMessage(std::int64_t level, std::string_view message);

    // Logs "Error code %ld: Domain: %@ Description: %@" at level kError.
    static void logError(const Error& error);

    // Logs the exception and each inner exception in turn as one message at
    // level kError, with call stacks (see describeException()). Nothing is
    // logged for nullptr.
    static void logException(const Exception* exception);
    static void logException(const Exception& exception) { logException(&exception); }
    static void logException(const Exception* exception, int level, bool willPrintStackSymbols);

    // The text logException() writes: per exception "%@: %@\nReason: %@\nUserInfo:%@\nCall Stack:\n%@"
    // (class name, name, reason, user info, stack lines joined by "\n"), or without
    // stacks "%@: %@\nReason: %@\nUserInfo:%@"; the parts joined by kCausedBySeparator.
    static std::string describeException(const Exception& exception, bool willPrintStackSymbols);

    // Packets of the IM link (first line, header lines, blank line, body), at
    // level kInfo, secrets masked. Above level kDebug message packets show
    // their head only.
    static void logSendPacket(std::string_view packet);
    static void logRecvPacket(std::string_view packet);
    // The texts the two write (empty when nothing would be written).
    static std::string describeSendPacket(std::string_view packet);
    static std::string describeRecvPacket(std::string_view packet);

    // ---- settings
    static void setLogRecvPacket(bool on);
    static bool logRecvPacket();
    static void setOutputLevel(std::int64_t level);
    static std::int64_t currentLogLevel();
    // Sets the level for `durationHours` hours, then restores the level in
    // force before the call; 0 or less makes the change last.
    static void setLogLevel(std::int64_t level, std::int64_t durationHours);
    static void setOutputFileMaxSize(std::int64_t bytes);
    static void setOutputFileMaxCount(std::int32_t count);
    static void setUploadFileMaxCount(std::int32_t count);
    static std::int32_t uploadFileMaxCount();
    static void setRealTimeLog(std::int32_t flag);
    static std::int32_t realTimeLog();
    // "DEBUG", "INFO", "WARNING", "ERROR"; nullptr for other values.
    static const char* stringForLevel(std::int64_t level);
    // Reads the settings file, or writes the default one (see the file's comment).
    static void checkLogSettings();

    // ---- records and files
    // Cuts the line to kMaxLineUnits, scrambles it and appends the record;
    // a line that does not encode (empty, or cut inside a surrogate pair) is dropped.
    static void appendCrptyToFile(std::string_view line);
    // Both write the cache of the file logger now.
    static void flushLog();
    static void stopLog();
    static RollingFileLogger& getFileLogger();
    static std::uint64_t getFileSize();
    static std::filesystem::path getFileDirectory();
    // The line queue "logQueue" and the upload queue "uplogQueue".
    static std::shared_ptr<SerialQueue> logQueue();
    static std::shared_ptr<SerialQueue> uplogQueue();
    // The scrambling key in use.
    static const std::string& logKey();
};

}  // namespace ko

// Logs `text` (any expression giving a string) with the caller's "function:line"
// tag; the text is not built when the level is filtered out.
#define KO_LOG(level, text)                                                                             \
    do {                                                                                                \
        if (::ko::LogHelper::willLog(level))                                                            \
            ::ko::LogHelper::logWithLevel((level), ::ko::LogHelper::tag(__PRETTY_FUNCTION__, __LINE__), \
                                          (text));                                                      \
    } while (0)
