// The connection wrapper over SQLCipher's SQLite.
//
// Every statement is prepared, bound, run and finalized within one call (a
// query's statement lives in its result set until that is closed), so no
// prepared statement outlives the call that made it. Errors are recorded per
// call: a call that succeeds clears the last error, one that fails keeps
// SQLite's primary code, extended code and message.
//
// The SQL used here stays within what SQLite 3.15.2 understands: the library
// Debian links as SQLCipher 3.4 is that old (no UPSERT, window functions or
// RETURNING).
//
// The forced-error hook fails a statement before it is prepared when one of
// its identifiers (bare or quoted, outside string literals and comments) is a
// listed table. Matching names rather than asking SQLite's authorizer is
// deliberate: the authorizer of this SQLite reports no table for a query that
// reads none of its columns ("select 1 from T"), which is exactly how the
// integrity check probes tables.
#define SQLITE_HAS_CODEC 1
#include "Biz/DB/KoSqlDatabase.h"

#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Log/LogHelper.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>

namespace ko {

namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr const char* kBindCountMessage = "the bind count is not correct for the number of variables";
constexpr const char* kNotObjectMessage = "named parameters need a JSON object";

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The forced-error table of the test hook, keyed by lower-case table name.
struct KoSqlForcedErrors {
    std::mutex lock;
    std::map<std::string, int> codes;
    std::atomic<bool> any{false};
};

KoSqlForcedErrors& forcedErrors() {
    static KoSqlForcedErrors table;
    return table;
}

// The forced code of the first listed table that the statement names, or 0.
// Names are the statement's identifiers, bare or quoted ("x", `x`, [x]);
// string literals and comments are skipped.
int forcedCodeForStatement(std::string_view sql) {
    auto& forced = forcedErrors();
    if (!forced.any.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(forced.lock);
    const auto codeOf = [&](std::string_view name) {
        const auto found = forced.codes.find(lowerAscii(name));
        return found == forced.codes.end() ? 0 : found->second;
    };
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            if (c != '\'')
                if (const int code = codeOf(sql.substr(i + 1, stop - i - 1))) return code;
            i = stop + 1;
        } else if (sql.substr(i, 2) == "--") {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (isWord(c)) {
            std::size_t end = i;
            while (end < sql.size() && isWord(sql[end])) ++end;
            if (const int code = codeOf(sql.substr(i, end - i))) return code;
            i = end;
        } else {
            ++i;
        }
    }
    return 0;
}

int bindValue(sqlite3_stmt* statement, int index, const KoSqlValue& value) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<T, bool>) {
                return sqlite3_bind_int(statement, index, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, index, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            } else {
                // An empty blob stays a blob, not NULL.
                if (v.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
                return sqlite3_bind_blob64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT);
            }
        },
        value.value());
}

}  // namespace

// ---- KoSqlValue -------------------------------------------------------------

KoSqlValue KoSqlValue::fromJson(const nlohmann::ordered_json& json) {
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
        case Type::null:
        case Type::discarded:
            return {};
        case Type::boolean:
            return KoSqlValue(json.get<bool>());
        case Type::number_integer:
            return KoSqlValue(static_cast<long long>(json.get<std::int64_t>()));
        case Type::number_unsigned:
            return KoSqlValue(static_cast<unsigned long long>(json.get<std::uint64_t>()));
        case Type::number_float:
            return KoSqlValue(json.get<double>());
        case Type::string:
            return KoSqlValue(json.get<std::string>());
        case Type::binary: {
            const auto& binary = json.get_binary();
            return KoSqlValue(Blob(binary.begin(), binary.end()));
        }
        case Type::object:
        case Type::array:
            return KoSqlValue(json.dump());
    }
    return {};
}

// ---- KoSqlResultSet ---------------------------------------------------------

KoSqlResultSet::KoSqlResultSet(PassKey, std::weak_ptr<KoSqlDatabase> database, sqlite3_stmt* statement)
    : m_database(std::move(database)), m_statement(statement) {}

KoSqlResultSet::~KoSqlResultSet() {
    close();
}

bool KoSqlResultSet::next() {
    if (!m_statement) return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    const auto database = m_database.lock();
    if (database) {
        if (rc == SQLITE_DONE)
            database->recordSuccess();
        else
            database->recordError(rc, "step");
    }
    close();
    return false;
}

void KoSqlResultSet::close() {
    if (!m_statement) return;
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
}

bool KoSqlResultSet::isClosed() const {
    return m_statement == nullptr;
}

int KoSqlResultSet::columnCount() const {
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

std::string KoSqlResultSet::columnName(int index) const {
    if (!m_statement) return {};
    const char* name = sqlite3_column_name(m_statement, index);
    return name ? name : "";
}

int KoSqlResultSet::columnIndex(std::string_view name) const {
    const std::string wanted = lowerAscii(name);
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        if (const char* column = sqlite3_column_name(m_statement, i); column && lowerAscii(column) == wanted)
            return i;
    return -1;
}

bool KoSqlResultSet::isNull(int index) const {
    return !m_statement || index < 0 || index >= columnCount() ||
           sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}
bool KoSqlResultSet::isNull(std::string_view name) const {
    return isNull(columnIndex(name));
}

std::int64_t KoSqlResultSet::int64At(int index) const {
    return isNull(index) ? 0 : sqlite3_column_int64(m_statement, index);
}
std::int64_t KoSqlResultSet::int64For(std::string_view name) const {
    return int64At(columnIndex(name));
}

std::uint64_t KoSqlResultSet::uint64At(int index) const {
    return static_cast<std::uint64_t>(int64At(index));
}
std::uint64_t KoSqlResultSet::uint64For(std::string_view name) const {
    return uint64At(columnIndex(name));
}

double KoSqlResultSet::doubleAt(int index) const {
    return isNull(index) ? 0.0 : sqlite3_column_double(m_statement, index);
}
double KoSqlResultSet::doubleFor(std::string_view name) const {
    return doubleAt(columnIndex(name));
}

std::string KoSqlResultSet::textAt(int index) const {
    if (isNull(index)) return {};
    const auto* text = sqlite3_column_text(m_statement, index);
    const int size = sqlite3_column_bytes(m_statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}
std::string KoSqlResultSet::textFor(std::string_view name) const {
    return textAt(columnIndex(name));
}

KoSqlValue::Blob KoSqlResultSet::blobAt(int index) const {
    if (isNull(index)) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    return bytes ? KoSqlValue::Blob(bytes, bytes + size) : KoSqlValue::Blob();
}
KoSqlValue::Blob KoSqlResultSet::blobFor(std::string_view name) const {
    return blobAt(columnIndex(name));
}

bool KoSqlResultSet::boolAt(int index) const {
    return int64At(index) != 0;
}
bool KoSqlResultSet::boolFor(std::string_view name) const {
    return boolAt(columnIndex(name));
}

nlohmann::ordered_json KoSqlResultSet::jsonAt(int index) const {
    if (isNull(index)) return nullptr;
    switch (sqlite3_column_type(m_statement, index)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_statement, index);
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, index);
        case SQLITE_BLOB:
            return nlohmann::ordered_json::binary(blobAt(index));
        default:
            return textAt(index);
    }
}

nlohmann::ordered_json KoSqlResultSet::rowDictionary() const {
    auto row = nlohmann::ordered_json::object();
    const int count = columnCount();
    for (int i = 0; i < count; ++i) row[columnName(i)] = jsonAt(i);
    return row;
}

// ---- KoSqlDatabase ----------------------------------------------------------

std::shared_ptr<KoSqlDatabase> KoSqlDatabase::databaseWithPath(std::filesystem::path path) {
    return std::make_shared<KoSqlDatabase>(PassKey{}, std::move(path));
}

KoSqlDatabase::KoSqlDatabase(PassKey, std::filesystem::path path) : m_path(std::move(path)) {}

KoSqlDatabase::~KoSqlDatabase() {
    close();
}

void KoSqlDatabase::setKey(std::optional<std::string> key) {
    m_key = std::move(key);
}

bool KoSqlDatabase::open() {
    if (m_db) return true;
    const int rc =
        sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        recordError(rc, "open");
        if (m_db) sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    if (m_key) {
        const int keyed = sqlite3_key(m_db, m_key->data(), static_cast<int>(m_key->size()));
        if (keyed != SQLITE_OK) {
            recordError(keyed, "key");
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return false;
        }
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    recordSuccess();
    return true;
}

bool KoSqlDatabase::close() {
    if (!m_db) return true;
    closeOpenResultSets();
    // The v2 form never leaves the handle half-open: anything still pending
    // is finalized by SQLite when it goes.
    const int rc = sqlite3_close_v2(m_db);
    m_db = nullptr;
    return rc == SQLITE_OK;
}

bool KoSqlDatabase::isOpen() const {
    return m_db != nullptr;
}

bool KoSqlDatabase::goodConnection() {
    const auto rows = executeQuery("SELECT name FROM sqlite_master WHERE type='table'");
    if (!rows) return false;
    rows->next();
    rows->close();
    return !hadError();
}

void KoSqlDatabase::setTraceExecution(bool on) {
    m_traceExecution = on;
}
void KoSqlDatabase::setLogsErrors(bool on) {
    m_logsErrors = on;
}

sqlite3_stmt* KoSqlDatabase::prepare(std::string_view sql) {
    if (!m_db) {
        recordFailure(SQLITE_MISUSE, SQLITE_MISUSE, "the database is not open");
        return nullptr;
    }
    if (m_traceExecution) KO_LOG(LogHelper::kDebug, "executing: " + std::string(sql));
    if (const int forced = forcedCodeForStatement(sql); forced != 0) {
        recordFailure(forced, forced, sqlite3_errstr(forced));
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK || !statement) {
        if (rc != SQLITE_OK)
            recordError(rc, "prepare");
        else
            recordSuccess();  // only white space or a comment: nothing to run
        if (statement) sqlite3_finalize(statement);
        return nullptr;
    }
    return statement;
}

bool KoSqlDatabase::bindPositional(sqlite3_stmt* statement, const std::vector<KoSqlValue>& arguments) {
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(arguments.size())) {
        recordFailure(SQLITE_ERROR, SQLITE_ERROR, kBindCountMessage);
        return false;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const int rc = bindValue(statement, static_cast<int>(i + 1), arguments[i]);
        if (rc != SQLITE_OK) {
            recordError(rc, "bind");
            return false;
        }
    }
    return true;
}

bool KoSqlDatabase::bindNamed(sqlite3_stmt* statement, const Json& parameters) {
    if (!parameters.is_object()) {
        recordFailure(SQLITE_ERROR, SQLITE_ERROR, kNotObjectMessage);
        return false;
    }
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(statement, i);
        if (!name || !*name) {
            recordFailure(SQLITE_ERROR, SQLITE_ERROR, "named parameters cannot fill a \"?\" placeholder");
            return false;
        }
        // ":k", "@k" and "$k" all name the member "k"; a missing member stays NULL.
        const auto found = parameters.find(std::string(name + 1));
        if (found == parameters.end()) continue;
        const int rc = bindValue(statement, i, KoSqlValue::fromJson(*found));
        if (rc != SQLITE_OK) {
            recordError(rc, "bind");
            return false;
        }
    }
    return true;
}

bool KoSqlDatabase::runUpdate(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    // A statement that unexpectedly yields rows (a PRAGMA, say) still counts as run.
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (ok)
        recordSuccess();
    else
        recordError(rc, "step");
    sqlite3_finalize(statement);
    return ok;
}

bool KoSqlDatabase::executeUpdate(std::string_view sql, const std::vector<KoSqlValue>& arguments) {
    sqlite3_stmt* statement = prepare(sql);
    if (!statement) return false;
    if (!bindPositional(statement, arguments)) {
        sqlite3_finalize(statement);
        return false;
    }
    return runUpdate(statement);
}

bool KoSqlDatabase::executeUpdateWithParameterDictionary(std::string_view sql, const Json& parameters) {
    sqlite3_stmt* statement = prepare(sql);
    if (!statement) return false;
    if (!bindNamed(statement, parameters)) {
        sqlite3_finalize(statement);
        return false;
    }
    return runUpdate(statement);
}

KoSqlDatabase::ResultSet KoSqlDatabase::makeResultSet(sqlite3_stmt* statement) {
    auto rows = std::make_shared<KoSqlResultSet>(KoSqlResultSet::PassKey{}, weak_from_this(), statement);
    std::lock_guard lock(m_resultSetsLock);
    std::erase_if(m_openResultSets, [](const auto& weak) { return weak.expired(); });
    m_openResultSets.push_back(rows);
    recordSuccess();
    return rows;
}

KoSqlDatabase::ResultSet KoSqlDatabase::executeQuery(std::string_view sql,
                                                     const std::vector<KoSqlValue>& arguments) {
    sqlite3_stmt* statement = prepare(sql);
    if (!statement) return nullptr;
    if (!bindPositional(statement, arguments)) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return makeResultSet(statement);
}

KoSqlDatabase::ResultSet KoSqlDatabase::executeQueryWithParameterDictionary(std::string_view sql,
                                                                            const Json& parameters) {
    sqlite3_stmt* statement = prepare(sql);
    if (!statement) return nullptr;
    if (!bindNamed(statement, parameters)) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return makeResultSet(statement);
}

void KoSqlDatabase::recordSuccess() {
    m_lastErrorCode = 0;
    m_lastExtendedErrorCode = 0;
    m_lastErrorMessage.clear();
}

void KoSqlDatabase::recordError(int rc, const char* step) {
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : rc;
    const char* message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    // After a failed step the handle holds the statement's real error; trust
    // it over the step's own code when it names one.
    const int primary = (extended & 0xFF) != 0 ? extended & 0xFF : rc & 0xFF;
    recordFailure(primary, extended != 0 ? extended : rc, message ? message : "");
    if (m_logsErrors)
        KO_LOG(LogHelper::kError, std::string("DB Error during ") + step + ": " + std::to_string(primary) +
                                      " \"" + m_lastErrorMessage + "\"");
}

void KoSqlDatabase::recordFailure(int code, int extendedCode, std::string message) {
    m_lastErrorCode = code & 0xFF;
    m_lastExtendedErrorCode = extendedCode;
    m_lastErrorMessage = std::move(message);
}

int KoSqlDatabase::lastErrorCode() const {
    return m_lastErrorCode;
}
int KoSqlDatabase::lastExtendedErrorCode() const {
    return m_lastExtendedErrorCode;
}
std::string KoSqlDatabase::lastErrorMessage() const {
    return m_lastErrorMessage;
}
bool KoSqlDatabase::hadError() const {
    return m_lastErrorCode != 0;
}

Error KoSqlDatabase::lastError() const {
    if (m_lastErrorCode == 0) return {};
    return Error(kErrorDomain, m_lastErrorCode, m_lastErrorMessage);
}

std::int64_t KoSqlDatabase::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
int KoSqlDatabase::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool KoSqlDatabase::beginDeferredTransaction() {
    return executeUpdate("BEGIN DEFERRED TRANSACTION");
}
bool KoSqlDatabase::beginImmediateTransaction() {
    return executeUpdate("BEGIN IMMEDIATE TRANSACTION");
}
bool KoSqlDatabase::beginExclusiveTransaction() {
    return executeUpdate("BEGIN EXCLUSIVE TRANSACTION");
}
bool KoSqlDatabase::commit() {
    return executeUpdate("COMMIT TRANSACTION");
}
bool KoSqlDatabase::rollback() {
    return executeUpdate("ROLLBACK TRANSACTION");
}
bool KoSqlDatabase::isInTransaction() const {
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool KoSqlDatabase::tableExists(std::string_view tableName) {
    const auto rows = executeQuery(
        "SELECT count(*) AS 'count' FROM sqlite_master WHERE type = 'table' AND "
        "lower(name) = lower(?)",
        {KoSqlValue(tableName)});
    if (!rows || !rows->next()) return false;
    const bool exists = rows->int64For("count") > 0;
    rows->close();
    return exists;
}

void KoSqlDatabase::closeOpenResultSets() {
    std::vector<std::weak_ptr<KoSqlResultSet>> open;
    {
        std::lock_guard lock(m_resultSetsLock);
        open.swap(m_openResultSets);
    }
    for (const auto& weak : open)
        if (const auto rows = weak.lock()) rows->close();
}

void KoSqlDatabase::clearCachedStatements() {
    // Nothing to clear: statements are never cached.
}

void KoSqlDatabase::setDatabasePool(const std::shared_ptr<ZTKoDatabasePool>& pool) {
    m_pool = pool;
}
std::shared_ptr<ZTKoDatabasePool> KoSqlDatabase::databasePool() const {
    return m_pool.lock();
}

void KoSqlDatabase::free() {
    if (const auto pool = m_pool.lock()) pool->freeDatabase(shared_from_this());
}

void KoSqlDatabase::forceClose() {
    if (const auto pool = m_pool.lock())
        pool->closeErrorDatabase(shared_from_this());
    else
        close();
}

void KoSqlDatabase::forceErrorForTableForTesting(const std::string& tableName, int code) {
    auto& forced = forcedErrors();
    std::lock_guard lock(forced.lock);
    if (code == 0)
        forced.codes.erase(lowerAscii(tableName));
    else
        forced.codes[lowerAscii(tableName)] = code;
    forced.any.store(!forced.codes.empty(), std::memory_order_release);
}

void KoSqlDatabase::clearForcedErrorsForTesting() {
    auto& forced = forcedErrors();
    std::lock_guard lock(forced.lock);
    forced.codes.clear();
    forced.any.store(false, std::memory_order_release);
}

}  // namespace ko
