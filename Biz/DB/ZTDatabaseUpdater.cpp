// The user database's file bookkeeping and schema walk. Moving aside uses a
// rename that never replaces an existing file (RENAME_NOREPLACE): two files
// moved within one millisecond take the next free stamp instead of one
// overwriting the other.
#include "Biz/DB/ZTDatabaseUpdater.h"

#include "Biz/Common/BaseDataProvider.h"
#include "Biz/DB/DatabaseUpgraderResource.h"
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/PropertyList.h"
#include "platform/Deployment.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace ko {
namespace {

namespace fs = std::filesystem;
using Json = ZTDatabaseUpdater::Json;

constexpr int kZTDatabaseUpdaterStampTries = 1000;

std::optional<std::vector<unsigned long long>> versionNumbers(std::string_view text) {
    std::vector<unsigned long long> numbers;
    std::size_t i = 0;
    while (true) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        unsigned long long number = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (number > 1'000'000'000ULL) return std::nullopt;
            number = number * 10 + static_cast<unsigned>(text[i] - '0');
        }
        numbers.push_back(number);
        if (i == text.size()) return numbers;
        if (text[i] != '.') return std::nullopt;
        ++i;
    }
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

std::string trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

ZTDatabaseUpdater::ZTDatabaseUpdater(std::int64_t userId) : ZTDatabaseUpdater(userId, Options{}) {}

ZTDatabaseUpdater::ZTDatabaseUpdater(std::int64_t userId, Options options)
    : m_userId(userId),
      m_clock(options.clock ? std::move(options.clock) : Clock::defaultClock()),
      m_steps(options.steps ? std::move(*options.steps) : upgradeSteps()),
      m_tableName(std::move(options.tableName)),
      m_statistics(std::move(options.statistics)) {
    const std::string text =
        options.scriptText ? *options.scriptText : std::string(DatabaseUpgraderResource::text());
    Error error;
    auto script = PropertyList::parse(text, &error);
    if (script && script->is_object())
        m_upgradeScript = std::move(*script);
    else
        KO_LOG(LogHelper::kError, std::string("the schema script ") + DatabaseUpgraderResource::kName +
                                      " cannot be read: " + error.describe());
    createZantoKoDatabaseIfNotExits();
}

ZTDatabaseUpdater::~ZTDatabaseUpdater() {
    if (m_databasePool) m_databasePool->destroy();
    if (m_oldDatabasePool) m_oldDatabasePool->destroy();
}

std::optional<int> ZTDatabaseUpdater::compareVersions(std::string_view a, std::string_view b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    if (!left || !right) return std::nullopt;
    const auto size = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < size; ++i) {
        const auto l = i < left->size() ? (*left)[i] : 0;
        const auto r = i < right->size() ? (*right)[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

bool ZTDatabaseUpdater::isNothingToDo(const Error& error) {
    return error.message.rfind("no such table:", 0) == 0 ||
           error.message.find("duplicate column name") != std::string::npos;
}

std::optional<std::string> ZTDatabaseUpdater::databaseKey(std::int64_t userId) {
    const auto suffix = Deployment::instance().string(kKeySuffixSetting);
    if (!suffix || suffix->size() != 19) return std::nullopt;
    for (const char c : *suffix)
        if (c < 'a' || c > 'z') return std::nullopt;
    return DataIMNET::MD5(std::to_string(userId) + *suffix);
}

fs::path ZTDatabaseUpdater::databaseFolder() const {
    return BaseDataProvider::dictionaryFolder(m_userId);
}

fs::path ZTDatabaseUpdater::userFolder() const {
    return databaseFolder().parent_path();
}

fs::path ZTDatabaseUpdater::getUserConfigsPath() const {
    return userFolder() / kUserConfigFileName;
}

fs::path ZTDatabaseUpdater::oldLayoutFolder() const {
    return userFolder().parent_path().parent_path() / std::to_string(m_userId);
}

std::optional<std::string> ZTDatabaseUpdater::latestVersion() const {
    const auto it = m_upgradeScript.find("latest_version");
    if (it == m_upgradeScript.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// ---- opening

void ZTDatabaseUpdater::createZantoKoDatabaseIfNotExits() {
    if (m_userId < 1) return;
    const auto folder = databaseFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        KO_LOG(LogHelper::kError, "cannot create the database folder " + folder.string());
        return;
    }
    const auto path = folder / kDatabaseFileName;
    createZantoKoDatebaseFile(path);

    KO_LOG(LogHelper::kInfo, "before 检查数据库完整性");
    const bool healthy = checkZantoKoDatabase();
    KO_LOG(LogHelper::kInfo, std::string("after 检查数据库完整性:(") + (healthy ? "1" : "0") + ")");

    checkNewVersionAndBackUpDbInFolder(folder);

    if (healthy) {
        createDatabaseTablesWithError(nullptr);
    } else if (m_databasePool) {
        // A fresh pool for the new file: the old one has switched its file to
        // the write-ahead log already and would not switch the new one.
        m_databasePool->destroy();
        m_databasePool.reset();
        if (renameDatabaseInFolder(path)) {
            createZantoKoDatebaseFile(path);
            createDatabaseTablesWithError(nullptr);
        }
    }
    if (m_databasePool) m_databasePool->setMainDataBase(true);
}

bool ZTDatabaseUpdater::createZantoKoDatebaseFile(const fs::path& path) {
    const auto marker = path.parent_path() / ZTKoDatabasePool::kErrorMarkerName;
    std::error_code ec;
    if (fs::exists(marker, ec)) {
        KO_LOG(LogHelper::kInfo, "数据库损坏.dbError存在，重建数据库");
        fs::remove(marker, ec);
        // Close whatever this process still has open on the file first, and
        // start the new file with a pool of its own.
        if (m_databasePool) m_databasePool->destroy();
        ZTKoDatabasePool::poolWithDBPath(path)->destroy();
        m_databasePool.reset();
        renameDatabaseInFolder(path);
    }
    const auto key = databaseKey(m_userId);
    if (!key) {
        KO_LOG(LogHelper::kError, std::string("deployment setting ") + kKeySuffixSetting +
                                      " is missing or malformed: no database");
        return false;
    }
    bool created = false;
    if (fs::exists(path, ec)) {
        m_isFirstCreateDb = false;
        m_databasePool = ZTKoDatabasePool::poolWithDBPath(path);
    } else {
        m_isFirstCreateDb = true;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_databasePool = ZTKoDatabasePool::poolWithDBPath(path);
            created = true;
        } else {
            KO_LOG(LogHelper::kError, "cannot create " + path.string() + ": " + std::strerror(errno));
        }
    }
    if (m_databasePool) m_databasePool->setCipherKeyValue(key);
    return created;
}

std::string ZTDatabaseUpdater::backupStamp(int offsetMs) const {
    const auto now = m_clock->wallNow() + std::chrono::milliseconds(offsetMs);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

bool ZTDatabaseUpdater::renameDatabaseInFolder(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    for (int offset = 0; offset < kZTDatabaseUpdaterStampTries; ++offset) {
        const auto base = path.parent_path() / (std::string(kBackupPrefix) + backupStamp(offset));
        const auto target = fs::path(base.string() + ".sqlite");
        if (fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec) ||
            fs::exists(target.string() + "-shm", ec))
            continue;
        if (!renameNoReplace(path, target)) {
            if (errno == EEXIST) continue;
            KO_LOG(LogHelper::kError, "cannot move " + path.string() + " aside: " + std::strerror(errno));
            return false;
        }
        for (const char* side : {"-wal", "-shm"}) {
            const fs::path from = path.string() + side;
            if (fs::exists(from, ec) && !renameNoReplace(from, target.string() + side))
                KO_LOG(LogHelper::kError, "cannot move " + from.string() + " aside: " + std::strerror(errno));
        }
        KO_LOG(LogHelper::kInfo, "moved " + path.filename().string() + " to " + target.filename().string());
        return true;
    }
    KO_LOG(LogHelper::kError, "no free backup name for " + path.string());
    return false;
}

void ZTDatabaseUpdater::checkNewVersionAndBackUpDbInFolder(const fs::path& folder) {
    const auto earlier = folder / kEarlierDatabaseFileName;
    std::error_code ec;
    if (fs::exists(earlier, ec)) renameDatabaseInFolder(earlier);
}

bool ZTDatabaseUpdater::checkZantoKoDatabase() {
    if (!m_databasePool) return false;
    bool healthy = false;
    m_databasePool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const Error&) {
        if (!db) return;
        auto tables = db->executeQuery("select name from sqlite_master where type='table'");
        if (!tables) return;
        std::vector<std::string> names;
        while (tables->next()) names.push_back(tables->textAt(0));
        tables->close();
        if (db->lastErrorCode() != 0) return;
        healthy = true;
        for (const auto& name : names) {
            auto probe =
                db->executeQuery("select 1 from " + KoBMDbPorch::quoteIdentifier(name) + " limit 1 ");
            if (probe) {
                probe->next();
                probe->close();
            }
            if (!probe || db->lastErrorCode() != 0) {
                KO_LOG(LogHelper::kWarning, "table " + name + " cannot be read: " + db->lastErrorMessage());
                healthy = false;
            }
        }
    });
    return healthy;
}

bool ZTDatabaseUpdater::createDatabaseTablesWithError(Error* error) {
    if (!m_databasePool) return false;
    const auto initial = m_upgradeScript.find("initial");
    if (initial == m_upgradeScript.end() || !initial->is_object() || !initial->contains("sql") ||
        !(*initial)["sql"].is_string()) {
        if (error) *error = Error(kErrorDomain, kNoScript, "the schema script has no initial statements");
        return false;
    }
    const auto& sql = (*initial)["sql"].get_ref<const std::string&>();
    bool ok = false;
    m_databasePool->getDatabase(
        [&](const std::shared_ptr<KoSqlDatabase>& db, const Error&) {
            if (!db) return;
            ok = true;
            Error lastFailure;
            std::size_t start = 0;
            while (start <= sql.size()) {
                auto end = sql.find(';', start);
                if (end == std::string::npos) end = sql.size();
                const auto statement = trimmed(std::string_view(sql).substr(start, end - start));
                start = end + 1;
                if (statement.empty()) continue;
                if (!db->executeUpdate(statement)) {
                    KO_LOG(LogHelper::kError, "Run sql ERROR:" + statement);
                    lastFailure = db->lastError();
                    ok = false;
                }
            }
            if (!ok && error) *error = lastFailure;
        },
        error);
    m_databasePool->drain();
    return ok;
}

// ---- settings

std::optional<Json> ZTDatabaseUpdater::getUserConfigForKey(const std::string& key) const {
    const auto path = getUserConfigsPath();
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    Error error;
    const auto config = PropertyList::readFile(path, &error);
    if (!config || !config->is_object()) {
        KO_LOG(LogHelper::kWarning,
               std::string(kUserConfigFileName) + " cannot be read: " + error.describe());
        return std::nullopt;
    }
    const auto it = config->find(key);
    if (it == config->end()) return std::nullopt;
    return *it;
}

bool ZTDatabaseUpdater::updateUserConfig(const Json& value, const std::string& key) {
    if (value.is_null() || key.empty()) return false;
    const auto path = getUserConfigsPath();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    Json config = Json::object();
    if (fs::exists(path, ec)) {
        Error error;
        auto stored = PropertyList::readFile(path, &error);
        if (stored && stored->is_object()) {
            config = std::move(*stored);
        } else {
            // Keep what cannot be read for a person to look at.
            const auto aside = path.string() + ".bak";
            fs::rename(path, aside, ec);
            KO_LOG(LogHelper::kWarning, std::string(kUserConfigFileName) + " cannot be read (" +
                                            error.describe() + "); kept as " + aside);
        }
    }
    config[key] = value;
    Error error;
    if (!PropertyList::writeFile(path, config, &error)) {
        KO_LOG(LogHelper::kError, "cannot write " + path.string() + ": " + error.describe());
        return false;
    }
    return true;
}

// ---- versions

bool ZTDatabaseUpdater::checkNeedUpdate() {
    if (m_userId < 1) return false;
    const auto latest = latestVersion();
    if (!latest) return false;
    const auto stored = getUserConfigForKey(kDatabaseVersionKey);
    if (stored && m_isFirstCreateDb) {
        // A file made at this login already has the latest schema: a version
        // recorded for the file it replaced must not send steps over it.
        updateUserConfig(*latest, kDatabaseVersionKey);
        return false;
    }
    if (stored) {
        const auto order =
            stored->is_string() ? compareVersions(*latest, stored->get<std::string>()) : std::nullopt;
        if (!order) {
            KO_LOG(LogHelper::kError, std::string("bad ") + kDatabaseVersionKey + " " + stored->dump() +
                                          " or latest_version \"" + *latest + "\"");
            return false;
        }
        return *order > 0;
    }
    if (m_oldDatabasePool) {
        m_oldDatabasePool->destroy();
        m_oldDatabasePool.reset();
    }
    m_oldDatabasePool = getOldDatabasePoolForUser();
    if (m_oldDatabasePool) return true;
    if (!m_isFirstCreateDb) KO_LOG(LogHelper::kError, "本地DB已经存在了，但是user_config.plist不存在了！");
    updateUserConfig(*latest, kDatabaseVersionKey);
    return false;
}

bool ZTDatabaseUpdater::upgradeDatabaseWithObserver(Error* error) {
    if (m_userId < 1) return false;
    std::string start = "1.0";
    if (const auto stored = getUserConfigForKey(kDatabaseVersionKey); stored && stored->is_string())
        start = stored->get<std::string>();
    else if (const auto old = getOldDatabaseVersionForUser())
        start = *old;
    if (!doUpgradeDatabaseWithCurrentVer(start, error)) return false;
    if (const auto latest = latestVersion()) updateUserConfig(*latest, kDatabaseVersionKey);
    return true;
}

bool ZTDatabaseUpdater::doUpgradeDatabaseWithCurrentVer(const std::string& currentVersion, Error* error) {
    KO_LOG(LogHelper::kInfo, "database upgrade begin...");
    const auto fail = [&](Error failure) {
        KO_LOG(LogHelper::kError, "database upgrade stopped: " + failure.describe());
        if (error) *error = std::move(failure);
        KO_LOG(LogHelper::kInfo, "database upgrade end...");
        return false;
    };
    const Json* versions = nullptr;
    if (const auto upgrade = m_upgradeScript.find("upgrade");
        upgrade != m_upgradeScript.end() && upgrade->is_object() && upgrade->contains("versions"))
        versions = &(*upgrade)["versions"];
    if (versions && versions->is_array()) {
        for (const auto& entry : *versions) {
            const auto to =
                entry.is_object() && entry.contains("to_version") && entry["to_version"].is_string()
                    ? entry["to_version"].get<std::string>()
                    : std::string();
            const auto order = compareVersions(to, currentVersion);
            if (!order)
                return fail(Error(kErrorDomain, kBadVersion,
                                  "bad version \"" + to + "\" or \"" + currentVersion + "\""));
            if (*order <= 0) continue;
            const auto step = m_steps.find(to);
            if (step == m_steps.end() || !step->second)
                return fail(Error(kErrorDomain, kMissingStep, "no upgrade step for version " + to));
            Error stepError;
            if (!step->second(*this, &stepError) && !isNothingToDo(stepError)) {
                if (!stepError) stepError = Error(kErrorDomain, kMissingStep, "step " + to + " failed");
                return fail(stepError);
            }
            updateUserConfig(to, kDatabaseVersionKey);
        }
    }
    KO_LOG(LogHelper::kInfo, "database upgrade end...");
    return true;
}

bool ZTDatabaseUpdater::tableExists(const std::string& tableName, const std::shared_ptr<KoSqlDatabase>& db) {
    if (!db) return false;
    auto rows = db->executeQuery(
        "select count(*) as 'count' from sqlite_master where type ='table' and name = ?", {tableName});
    if (!rows) return false;
    const bool found = rows->next() && rows->int64For("count") > 0;
    rows->close();
    return found;
}

// ---- old layout

std::shared_ptr<ZTKoDatabasePool> ZTDatabaseUpdater::getOldDatabasePoolForUser() {
    const auto path = oldLayoutFolder() / ("zantoKo_" + std::to_string(m_userId) + ".sqlite");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    return ZTKoDatabasePool::poolWithDBPath(path);
}

std::optional<std::string> ZTDatabaseUpdater::getOldDatabaseVersionForUser() const {
    const auto path = oldLayoutFolder() / "userSettings";
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    const auto settings = PropertyList::readFile(path);
    if (!settings || !settings->is_object()) return std::nullopt;
    const auto it = settings->find("DatabaseVersion");
    if (it == settings->end() || !it->is_number()) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", it->get<double>());
    return std::string(text);
}

}  // namespace ko
