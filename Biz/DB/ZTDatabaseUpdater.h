// ko::ZTDatabaseUpdater: the signed-in user's database file, its key and its
// schema version.
//
// Once per login it finds or creates "ZantoKoDatabaseV5.sqlite" in the user's
// "db" folder, gives the file's pool the database key, checks that every table
// can be read, and when the check fails (or the rebuild marker ".dbError" is
// present) moves the file aside and starts over with an empty one; an earlier
// "ZantoKoDatabase.sqlite" is moved aside too. Moving aside means renaming to
// "ZantoKoDatabaseBackUp<yyyyMMddHHmmssSSS>.sqlite" (local time), together
// with the file's "-wal" and "-shm" companions under the same stamp, so a
// stale write-ahead log never replays old pages into the new file. Nothing is
// ever deleted. Then it runs the "initial" script of the built-in schema
// script (DatabaseUpgraderResource), which must be harmless when repeated.
//
// Schema version: "database_ver" in the XML property list "user_config.plist"
// of the user folder. Versions are "<major>.<minor>" and compare numerically
// ("10.0" after "2.0"); the text is stored as written. The upgrade walk runs,
// in the script's list order, the step of every listed version after the
// starting one, and records each version once its step succeeded (a file
// created at this login has the latest schema and only records it); a failing
// step stops the walk and the next login resumes there. A step whose error is
// a missing table ("no such table:") or an existing column ("duplicate column
// name") has nothing left to do and counts as done. Steps come from a table
// keyed by version text (upgradeSteps()); a listed version
// without a step stops the walk with an error rather than being skipped, so
// its work is never lost. The steps of this build (2.0 to 4.5) live in
// ZTDatabaseUpdaterSteps.cpp.
//
// The key is the MD5 (lower-case hex) of the user id in decimal followed by
// the deployment setting "biz.db_key_suffix" (19 lower-case letters); it is
// built at every opening and never stored or logged.
//
// Thread affinity: the login path of the session manager; no locks of its own.
// Every database access is a synchronous borrow from the pool.
#pragma once

#include "platform/Clock.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class IStatisticManager;
class KoSqlDatabase;
class ZTKoDatabasePool;

class ZTDatabaseUpdater {
public:
    using Json = nlohmann::ordered_json;
    // One upgrade step: answers whether it succeeded, its error in *error.
    using UpgradeStep = std::function<bool(ZTDatabaseUpdater& updater, Error* error)>;
    using StepTable = std::map<std::string, UpgradeStep>;

    static constexpr const char* kDatabaseFileName = "ZantoKoDatabaseV5.sqlite";
    static constexpr const char* kEarlierDatabaseFileName = "ZantoKoDatabase.sqlite";
    static constexpr const char* kBackupPrefix = "ZantoKoDatabaseBackUp";
    static constexpr const char* kUserConfigFileName = "user_config.plist";
    static constexpr const char* kDatabaseVersionKey = "database_ver";
    static constexpr const char* kKeySuffixSetting = "biz.db_key_suffix";
    static constexpr const char* kErrorDomain = "ZTDatabaseUpdater";
    enum ErrorCode { kNoDatabase = 1, kNoScript = 2, kBadVersion = 3, kMissingStep = 4 };

    // What tests replace; empty members take the defaults.
    struct Options {
        std::shared_ptr<Clock> clock;           // default: Clock::defaultClock()
        std::optional<StepTable> steps;         // default: upgradeSteps()
        std::optional<std::string> scriptText;  // default: DatabaseUpgraderResource::text()
        // The physical name of a logical table (step 4.3); default: the
        // signed-in user's data-access porch, or the name itself.
        std::function<std::string(const std::string&)> tableName;
        // Default: the registry's statistics manager.
        std::function<std::shared_ptr<IStatisticManager>()> statistics;
    };

    // Opens the user's database (see above); databasePool() is ready afterwards.
    explicit ZTDatabaseUpdater(std::int64_t userId);
    ZTDatabaseUpdater(std::int64_t userId, Options options);
    // Destroys the pools it opened.
    ~ZTDatabaseUpdater();
    ZTDatabaseUpdater(const ZTDatabaseUpdater&) = delete;
    ZTDatabaseUpdater& operator=(const ZTDatabaseUpdater&) = delete;

    std::int64_t userId() const { return m_userId; }
    // None for a user id below 1 or when the file cannot be made.
    const std::shared_ptr<ZTKoDatabasePool>& databasePool() const { return m_databasePool; }
    const Json& upgradeScript() const { return m_upgradeScript; }
    bool isFirstCreateDb() const { return m_isFirstCreateDb; }

    // Whether upgrade steps must run; records "latest_version" when a database
    // without a recorded version (and without an old-layout one) is found.
    bool checkNeedUpdate();
    // Runs the due steps (the observer of the original call is always none and
    // has no place here); false with *error when a step failed.
    bool upgradeDatabaseWithObserver(Error* error = nullptr);

    // The steps of this build, keyed by version text.
    static const StepTable& upgradeSteps();
    // -1, 0 or 1; none when either text is no "<number>.<number>..." version.
    static std::optional<int> compareVersions(std::string_view a, std::string_view b);
    // Whether a step's error means there was nothing left to do.
    static bool isNothingToDo(const Error& error);
    // The database key of a user; none when the deployment setting is missing
    // or malformed. Never log it.
    static std::optional<std::string> databaseKey(std::int64_t userId);

    // ---- parts of the opening and the walk, public for the upgrade steps
    std::filesystem::path userFolder() const;
    std::filesystem::path databaseFolder() const;
    std::filesystem::path getUserConfigsPath() const;
    std::optional<Json> getUserConfigForKey(const std::string& key) const;
    bool updateUserConfig(const Json& value, const std::string& key);
    // Moves the file (and its -wal/-shm) to a backup name; whether it moved.
    bool renameDatabaseInFolder(const std::filesystem::path& path);
    bool checkZantoKoDatabase();
    bool createDatabaseTablesWithError(Error* error);
    bool doUpgradeDatabaseWithCurrentVer(const std::string& currentVersion, Error* error);
    // "select count(*) ... from sqlite_master" for the name, bound.
    static bool tableExists(const std::string& tableName, const std::shared_ptr<KoSqlDatabase>& db);
    // The old-layout database (unencrypted "zantoKo_<uid>.sqlite") and its version.
    std::filesystem::path oldLayoutFolder() const;
    std::shared_ptr<ZTKoDatabasePool> getOldDatabasePoolForUser();
    std::optional<std::string> getOldDatabaseVersionForUser() const;
    const std::shared_ptr<ZTKoDatabasePool>& oldDatabasePool() const { return m_oldDatabasePool; }
    // The old-layout pool, opened when there is a file and none is open yet.
    std::shared_ptr<ZTKoDatabasePool> openOldDatabasePool();
    std::string resolveTableName(const std::string& logicalName) const;
    std::shared_ptr<IStatisticManager> statisticManager() const;

private:
    void createZantoKoDatabaseIfNotExits();
    bool createZantoKoDatebaseFile(const std::filesystem::path& path);
    void checkNewVersionAndBackUpDbInFolder(const std::filesystem::path& folder);
    std::optional<std::string> latestVersion() const;
    std::string backupStamp(int offsetMs) const;

    std::int64_t m_userId;
    Json m_upgradeScript = Json::object();
    std::shared_ptr<ZTKoDatabasePool> m_databasePool;
    std::shared_ptr<ZTKoDatabasePool> m_oldDatabasePool;
    bool m_isFirstCreateDb = true;
    std::shared_ptr<Clock> m_clock;
    StepTable m_steps;
    std::function<std::string(const std::string&)> m_tableName;
    std::function<std::shared_ptr<IStatisticManager>()> m_statistics;
};

}  // namespace ko
