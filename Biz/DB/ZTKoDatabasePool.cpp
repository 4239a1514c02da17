// The connection pool of one encrypted database file.
//
// Locks, always taken in this order:
//   monitor       held for the whole of getDatabaseWithError() and drain(), so
//                 borrowers queue on it and only one of them at a time waits
//                 on the condition;
//   conditionLock the condition's lock: borrowers wait on it for a returned
//                 connection, drain() for the last busy one;
//   connSetLock   guards count, busy and free.
// Returning a connection (freeDatabase, closeErrorDatabase) takes
// conditionLock and then connSetLock, never the monitor, so a connection can
// come back while a borrower or a drain waits for one. The process-wide table
// of pools has a lock of its own, never held together with a pool's locks.
//
// A block must not borrow again from the pool that lent its connection, nor
// drain it: both wait for the connection the block itself holds. Debug builds
// assert it per thread.
//
// Connections carry the database key; it is handed to them and never logged.
#include "Biz/DB/ZTKoDatabasePool.h"

#include "Biz/DB/DbErrorStatistic.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDBPWatchdog.h"
#include "Biz/Facade/BaseManager.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Exception.h"
#include "platform/ThreadStack.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <fstream>
#include <map>

namespace ko {

namespace {

constexpr std::size_t kCostBacktraceLimit = 1500;
constexpr auto kDrainPollInterval = std::chrono::milliseconds(200);

// SQLite's primary codes the pool acts on.
constexpr int kSqlOk = 0;
constexpr int kSqlError = 1;
constexpr int kSqlCorrupt = 11;
constexpr int kSqlNotADatabase = 26;

struct PoolTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ZTKoDatabasePool>> pools;
};

PoolTable& poolTable() {
    static auto* table = new PoolTable();
    return *table;
}

std::mutex& providerLock() {
    static std::mutex lock;
    return lock;
}

ZTKoDatabasePool::StatisticManagerProvider& providerSlot() {
    static ZTKoDatabasePool::StatisticManagerProvider provider;
    return provider;
}

std::shared_ptr<IStatisticManager> statisticManager() {
    ZTKoDatabasePool::StatisticManagerProvider provider;
    {
        std::lock_guard lock(providerLock());
        provider = providerSlot();
    }
    if (provider) return provider();
    const auto imp = BizFacade::sharedInstance().bizFacadeImp();
    return imp ? std::dynamic_pointer_cast<IStatisticManager>(imp->managerForClass("StatisticManager"))
               : nullptr;
}

// The pools the calling thread has borrowed from and not yet returned to.
thread_local std::vector<const ZTKoDatabasePool*> t_borrowedPools;

bool borrowedOnThisThread(const ZTKoDatabasePool* pool) {
    return std::find(t_borrowedPools.begin(), t_borrowedPools.end(), pool) != t_borrowedPools.end();
}

struct ThisThreadBorrow {
    const ZTKoDatabasePool* pool;
    explicit ThisThreadBorrow(const ZTKoDatabasePool* p) : pool(p) { t_borrowedPools.push_back(p); }
    ~ThisThreadBorrow() {
        const auto found = std::find(t_borrowedPools.rbegin(), t_borrowedPools.rend(), pool);
        if (found != t_borrowedPools.rend()) t_borrowedPools.erase(std::next(found).base());
    }
};

void sqlite3Log(void*, int code, const char* message) {
    if (code == 0) return;
    KO_LOG(LogHelper::kError,
           "sqlite3错误 errno=" + std::to_string(code) + ",errmsg=" + std::string(message ? message : ""));
}

void setUpSqlite() {
    KO_LOG(LogHelper::kInfo, std::string("sqlite3版本号:") + sqlite3_libversion());
    const int threading = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    KO_LOG(LogHelper::kInfo, "sqlite3_config MULTITHREAD:" + std::to_string(threading));
    const int log = sqlite3_config(SQLITE_CONFIG_LOG, &sqlite3Log, nullptr);
    KO_LOG(LogHelper::kInfo, "sqlite3_config Log:" + std::to_string(log));
    const int memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    KO_LOG(LogHelper::kInfo, "sqlite3_config SQLITE_CONFIG_MEMSTATUS:" + std::to_string(memstatus));
}

std::string pointerText(const char* kind, const void* object) {
    char text[64];
    std::snprintf(text, sizeof text, "<%s: %p>", kind, object);
    return text;
}

void reportSlowOperation(std::int64_t threadId, std::int64_t seconds) {
    const std::string stack = ThreadStack::callStackOfThread(threadId);
    KO_LOG(LogHelper::kWarning,
           "数据库操作耗时异常:" + std::to_string(seconds) + "s 耗时调用堆栈:\r\n" + stack);
    if (seconds < 3) return;
    if (const auto statistics = statisticManager())
        statistics->sendCommonEventLog(
            "db_cost", {{"duration", seconds}, {"backtrace", stack.substr(0, kCostBacktraceLimit)}});
}

}  // namespace

struct ZTKoDatabasePool::State {
    std::mutex monitor;
    std::mutex conditionLock;
    std::condition_variable condition;

    mutable std::mutex connSetLock;
    std::int64_t count = 0;
    std::vector<std::shared_ptr<KoSqlDatabase>> busyConns;
    std::vector<std::shared_ptr<KoSqlDatabase>> freeConns;

    mutable std::mutex propertiesLock;
    ZTKoDBPConfig config;
    std::optional<std::string> cipherKeyValue;

    std::atomic<bool> isReady{true};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> mainDataBase{false};
    std::atomic<bool> onceWal{false};

    // With connSetLock held.
    std::string countsText() const {
        return "total:" + std::to_string(count) + ",busy:" + std::to_string(busyConns.size()) +
               ",free:" + std::to_string(freeConns.size());
    }
    std::string counts() const {
        std::lock_guard lock(connSetLock);
        return countsText();
    }
};

// ---- the process-wide table ---------------------------------------------------

std::shared_ptr<ZTKoDatabasePool> ZTKoDatabasePool::poolWithDBPath(const std::filesystem::path& path,
                                                                   std::optional<ZTKoDBPConfig> config) {
    if (path.empty()) return nullptr;
    static const bool sqliteReady = (setUpSqlite(), true);
    (void)sqliteReady;
    std::shared_ptr<ZTKoDatabasePool> pool;
    {
        auto& table = poolTable();
        std::lock_guard lock(table.lock);
        auto& slot = table.pools[path.string()];
        if (!slot) slot = std::make_shared<ZTKoDatabasePool>(PassKey{}, path);
        pool = slot;
    }
    pool->setConfig(config);
    return pool;
}

std::vector<std::shared_ptr<ZTKoDatabasePool>> ZTKoDatabasePool::dataBasePools() {
    auto& table = poolTable();
    std::lock_guard lock(table.lock);
    std::vector<std::shared_ptr<ZTKoDatabasePool>> pools;
    for (const auto& [path, pool] : table.pools) pools.push_back(pool);
    return pools;
}

void ZTKoDatabasePool::setWatchClock(std::shared_ptr<Clock> clock) {
    ZTKoDBPWatchdog::shared().setClock(std::move(clock));
}

void ZTKoDatabasePool::setStatisticManagerProvider(StatisticManagerProvider provider) {
    std::lock_guard lock(providerLock());
    providerSlot() = std::move(provider);
}

// ---- the pool ---------------------------------------------------------------------

ZTKoDatabasePool::ZTKoDatabasePool(PassKey, std::filesystem::path path)
    : m_path(std::move(path)), m_state(std::make_unique<State>()) {}

ZTKoDatabasePool::~ZTKoDatabasePool() {
    for (auto* set : {&m_state->busyConns, &m_state->freeConns})
        for (const auto& db : *set) db->close();
    KO_LOG(LogHelper::kDebug, "KODBConnectionsPool dealloc");
}

std::string ZTKoDatabasePool::description() const {
    return pointerText("ZTKoDatabasePool", this);
}

void ZTKoDatabasePool::setConfig(std::optional<ZTKoDBPConfig> config) {
    const ZTKoDBPConfig defaults;
    ZTKoDBPConfig applied = config.value_or(defaults);
    // Zero (or a meaningless negative) takes the default.
    if (applied.max <= 0) applied.max = defaults.max;
    if (applied.min <= 0) applied.min = defaults.min;
    if (applied.maxWait <= 0) applied.maxWait = defaults.maxWait;
    std::lock_guard lock(m_state->propertiesLock);
    m_state->config = applied;
}

ZTKoDBPConfig ZTKoDatabasePool::config() const {
    std::lock_guard lock(m_state->propertiesLock);
    return m_state->config;
}

std::optional<std::string> ZTKoDatabasePool::cipherKeyValue() const {
    std::lock_guard lock(m_state->propertiesLock);
    return m_state->cipherKeyValue;
}

void ZTKoDatabasePool::setCipherKeyValue(std::optional<std::string> key) {
    std::lock_guard lock(m_state->propertiesLock);
    m_state->cipherKeyValue = std::move(key);
}

bool ZTKoDatabasePool::mainDataBase() const {
    return m_state->mainDataBase;
}
void ZTKoDatabasePool::setMainDataBase(bool mainDataBase) {
    m_state->mainDataBase = mainDataBase;
}
bool ZTKoDatabasePool::isReady() const {
    return m_state->isReady;
}
bool ZTKoDatabasePool::onceWal() const {
    return m_state->onceWal;
}

std::int64_t ZTKoDatabasePool::count() const {
    std::lock_guard lock(m_state->connSetLock);
    return m_state->count;
}

std::int64_t ZTKoDatabasePool::busyCount() const {
    std::lock_guard lock(m_state->connSetLock);
    return static_cast<std::int64_t>(m_state->busyConns.size());
}

// ---- lending ------------------------------------------------------------------------

bool ZTKoDatabasePool::journalModeWAl(KoSqlDatabase& db) {
    // Full synchronisation is a per-connection setting, so every new connection
    // gets it; the write-ahead log is a property of the file, switched once.
    if (!db.executeUpdate("PRAGMA synchronous=FULL")) KO_LOG(LogHelper::kInfo, " set fullfsync 失败 ");
    if (m_state->onceWal) return true;
    const auto rows = db.executeQuery("PRAGMA journal_mode = WAL");
    if (!rows) {
        KO_LOG(LogHelper::kInfo, " set wal 失败 ");
        return false;
    }
    const bool switched = rows->next();
    rows->close();
    if (switched) m_state->onceWal = true;
    return switched;
}

std::shared_ptr<KoSqlDatabase> ZTKoDatabasePool::getDatabaseWithError(Error& error) {
    auto& state = *m_state;
    std::lock_guard monitor(state.monitor);
    if (!state.isReady) return nullptr;
    std::unique_lock condition(state.conditionLock);
    const auto hasFree = [&] {
        std::lock_guard lock(state.connSetLock);
        return !state.freeConns.empty();
    };
    if (!hasFree()) {
        const ZTKoDBPConfig limits = config();
        std::int64_t count = 0;
        {
            std::lock_guard lock(state.connSetLock);
            count = state.count;
        }
        if (count < limits.max) {
            auto db = KoSqlDatabase::databaseWithPath(m_path);
            KO_LOG(LogHelper::kInfo, description() +
                                         " 创建新的数据库连接:" + pointerText("KoSqlDatabase", db.get()) +
                                         " count=" + std::to_string(count + 1));
            db->setKey(cipherKeyValue());
            if (db->open() && journalModeWAl(*db) && db->goodConnection()) {
                db->setDatabasePool(shared_from_this());
                std::lock_guard lock(state.connSetLock);
                state.busyConns.push_back(db);
                ++state.count;
                return db;
            }
            checkDbError(db->lastError(), false);
            db->close();
            error = Error(kErrorDomain, kErrorUnusable);
            return nullptr;
        }
        KO_LOG(LogHelper::kInfo, "正在等待空闲的数据库连接...");
        KO_LOG(LogHelper::kInfo, "数据库连接:" + state.counts());
        state.condition.wait_for(condition, std::chrono::seconds(limits.maxWait), hasFree);
        if (!hasFree()) {
            error = Error(kErrorDomain, kErrorAllBusy);
            return nullptr;
        }
    }
    std::lock_guard lock(state.connSetLock);
    auto db = state.freeConns.back();
    state.freeConns.pop_back();
    state.busyConns.push_back(db);
    return db;
}

bool ZTKoDatabasePool::runWatched(const Block& block, const std::shared_ptr<KoSqlDatabase>& db,
                                  bool inTransaction) {
    auto& watchdog = ZTKoDBPWatchdog::shared();
    const auto watch = watchdog.begin(ThreadStack::currentThreadId(), &reportSlowOperation);
    bool threw = false;
    try {
        block(db, Error());
    } catch (...) {
        threw = true;
        const auto exception = Exception::fromCurrentException();
        if (inTransaction) {
            KO_LOG(LogHelper::kWarning,
                   "数据库事物失败,进行回滚操作,耗时调用堆栈:\r\n" + ThreadStack::currentCallStack());
            db->rollback();
        }
        LogHelper::logException(exception);
    }
    watchdog.end(watch);
    return threw;
}

std::shared_ptr<KoSqlDatabase> ZTKoDatabasePool::borrowForBlock(const Block& block, Error* error) {
    assert(!borrowedOnThisThread(this) && "a block borrowed again from the pool that lent its connection");
    Error borrowError;
    auto db = getDatabaseWithError(borrowError);
    if (error) *error = borrowError;
    if (!db) {
        block(nullptr, borrowError);
        return nullptr;
    }
    db->setTraceExecution(false);
    db->setLogsErrors(false);
    return db;
}

void ZTKoDatabasePool::getDatabase(const Block& block, Error* error, bool corruptRename, bool) {
    if (!block) return;
    const auto db = borrowForBlock(block, error);
    if (!db) return;
    {
        ThisThreadBorrow borrowed(this);
        runWatched(block, db, false);
    }
    if (checkDbError(db->lastError(), corruptRename))
        db->forceClose();
    else
        db->free();
}

void ZTKoDatabasePool::getDeferredTransactionDatabase(const Block& block, Error* error, bool) {
    if (!block) return;
    const auto db = borrowForBlock(block, error);
    if (!db) return;
    db->beginDeferredTransaction();
    bool rolledBack = false;
    {
        ThisThreadBorrow borrowed(this);
        rolledBack = runWatched(block, db, true);
    }
    // The verdict is not used: a connection that ran a transaction goes back
    // to the free set; corruption still writes the marker.
    checkDbError(db->lastError(), false);
    if (!rolledBack) db->commit();
    db->free();
}

// ---- errors -------------------------------------------------------------------------

bool ZTKoDatabasePool::checkDbError(const Error& error, bool corruptRename) {
    const int code = error.code;
    const bool discard = code != kSqlOk && code != kSqlError;
    if (discard) LogHelper::logError(error);
    if (code == kSqlOk) return false;
    KO_LOG(LogHelper::kInfo, "当前数据库连接数:" + m_state->counts());
    if (code != kSqlCorrupt && code != kSqlNotADatabase) return discard;

    KO_LOG(LogHelper::kInfo, "数据库损坏--->");
    const auto marker = m_path.parent_path() / kErrorMarkerName;
    std::error_code fileError;
    if (std::filesystem::exists(marker, fileError)) {
        KO_LOG(LogHelper::kInfo, ".dbError文件存在,不用创建--->");
        return discard;
    }
    KO_LOG(LogHelper::kInfo, "数据库损坏，创建.dbError");
    if (mainDataBase())
        reportCorruption("checkDbError code=" + std::to_string(code) + " 数据库损坏-->" + m_path.string() +
                         " ,创建.dbError ");
    if (!corruptRename) {
        std::ofstream create(marker, std::ios::binary | std::ios::trunc);
        if (!create) KO_LOG(LogHelper::kError, "cannot create " + marker.string());
    }
    return discard;
}

void ZTKoDatabasePool::reportCorruption(const std::string& message) {
    sendDbErrorStatistic(statisticManager().get(), 1, message, m_path);
}

// ---- giving back ----------------------------------------------------------------------

void ZTKoDatabasePool::freeDatabase(const std::shared_ptr<KoSqlDatabase>& db) {
    if (!db) return;
    auto& state = *m_state;
    {
        std::lock_guard condition(state.conditionLock);
        std::lock_guard lock(state.connSetLock);
        db->clearCachedStatements();
        db->closeOpenResultSets();
        const auto found = std::find(state.busyConns.begin(), state.busyConns.end(), db);
        if (found != state.busyConns.end()) {
            state.busyConns.erase(found);
            state.freeConns.push_back(db);
        }
    }
    state.condition.notify_all();
}

void ZTKoDatabasePool::closeErrorDatabase(const std::shared_ptr<KoSqlDatabase>& db) {
    if (!db) return;
    auto& state = *m_state;
    {
        std::lock_guard condition(state.conditionLock);
        std::lock_guard lock(state.connSetLock);
        db->clearCachedStatements();
        db->closeOpenResultSets();
        db->close();
        const auto found = std::find(state.busyConns.begin(), state.busyConns.end(), db);
        if (found != state.busyConns.end()) {
            state.busyConns.erase(found);
            --state.count;
        }
        KO_LOG(LogHelper::kInfo, "数据库连接被关闭--->" + pointerText("KoSqlDatabase", db.get()) +
                                     ",剩余连接数" + std::to_string(state.count));
    }
    state.condition.notify_all();
}

// ---- draining -------------------------------------------------------------------------

void ZTKoDatabasePool::drain() {
    assert(!borrowedOnThisThread(this) && "a block drained the pool that lent its connection");
    auto& state = *m_state;
    std::lock_guard monitor(state.monitor);
    KO_LOG(LogHelper::kInfo, "清理数据库开始--->");
    state.isReady = false;
    {
        std::unique_lock condition(state.conditionLock);
        for (;;) {
            std::size_t busy = 0;
            {
                std::lock_guard lock(state.connSetLock);
                busy = state.busyConns.size();
            }
            if (busy == 0) break;
            KO_LOG(LogHelper::kInfo, "清理数据库正忙,释放中count=" + std::to_string(busy) + "--->");
            state.condition.wait_for(condition, kDrainPollInterval);
        }
        std::lock_guard lock(state.connSetLock);
        for (auto* set : {&state.busyConns, &state.freeConns}) {
            for (const auto& db : *set) {
                db->clearCachedStatements();
                db->closeOpenResultSets();
                db->close();
            }
            set->clear();
        }
        state.count = 0;
    }
    if (!state.destroyed) state.isReady = true;
    KO_LOG(LogHelper::kInfo, "清理数据库结束--->");
}

void ZTKoDatabasePool::destroy() {
    m_state->destroyed = true;
    drain();
    m_state->isReady = false;
    auto& table = poolTable();
    std::lock_guard lock(table.lock);
    const auto found = table.pools.find(m_path.string());
    if (found != table.pools.end() && found->second.get() == this) table.pools.erase(found);
}

}  // namespace ko
