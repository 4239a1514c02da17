// ko::ZTKoDatabasePool: the connections to one encrypted SQLite file, lent to
// blocks. There is one pool per path in the process (poolWithDBPath()).
//
// Code never keeps a connection: it asks the pool to run a block with a
// borrowed one, and the pool takes it back afterwards, or closes it when its
// last error shows it is no longer fit for use. Connections open on demand up
// to config().max; a borrower waits up to config().maxWait seconds for a free
// one. Every new connection gets the key (cipherKeyValue()), runs in
// write-ahead-log mode with full synchronisation, and must answer a probe.
// Corruption (SQLite codes 11 and 26) writes the rebuild marker ".dbError"
// beside the file. Operations that run longer than a second are reported.
//
// Errors of the pool: domain "com.zanto", code 1 (no connection came free in
// time) or 2 (a new connection could not be made usable).
//
// A block running on a borrowed connection must never borrow from the same
// pool again, nor drain it: that deadlocks against drain().
//
// Thread affinity: any thread may borrow; a block runs on the borrowing
// thread, and every borrow completes, block included, before it returns.
#pragma once

#include "platform/Clock.h"
#include "platform/Error.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class IStatisticManager;
class KoSqlDatabase;

// The pool's limits; zero or missing values take the defaults.
struct ZTKoDBPConfig {
    std::int32_t max = 10;      // most open connections
    std::int32_t min = 1;       // least connections (connections open on demand; not consulted)
    std::int32_t maxWait = 10;  // longest wait for a free connection, in whole seconds
};

class ZTKoDatabasePool : public std::enable_shared_from_this<ZTKoDatabasePool> {
    struct PassKey {};

public:
    // Called exactly once per borrow: with the connection and no error, or
    // with none and the pool's error (no error when the pool was destroyed).
    using Block = std::function<void(const std::shared_ptr<KoSqlDatabase>& db, const Error& error)>;

    static constexpr const char* kErrorDomain = "com.zanto";
    static constexpr int kErrorAllBusy = 1;
    static constexpr int kErrorUnusable = 2;
    static constexpr const char* kErrorMarkerName = ".dbError";

    // The pool of `path` (made on first request), with `config` applied; none
    // for an empty path. The first call sets SQLite up for the process.
    static std::shared_ptr<ZTKoDatabasePool> poolWithDBPath(
        const std::filesystem::path& path, std::optional<ZTKoDBPConfig> config = std::nullopt);
    // Every pool of the process.
    static std::vector<std::shared_ptr<ZTKoDatabasePool>> dataBasePools();

    // The clock of the slow-operation watch of every pool; none restores
    // Clock::defaultClock(). Change it only while no borrow runs.
    static void setWatchClock(std::shared_ptr<Clock> clock);
    // Where database statistics go. By default the registry's statistics
    // manager (when it implements IStatisticManager); none restores that.
    using StatisticManagerProvider = std::function<std::shared_ptr<IStatisticManager>()>;
    static void setStatisticManagerProvider(StatisticManagerProvider provider);

    ZTKoDatabasePool(PassKey, std::filesystem::path path);
    ~ZTKoDatabasePool();

    void setConfig(std::optional<ZTKoDBPConfig> config);
    ZTKoDBPConfig config() const;

    // Borrow, run the block, return. `error` (optional) receives the borrow's
    // error before the block runs. `corruptRename`: the caller repairs a damaged
    // table itself, so corruption writes no marker. `isWrite` is accepted and
    // ignored (readers and writers share the connections).
    void getDatabase(const Block& block, Error* error = nullptr, bool corruptRename = false,
                     bool isWrite = false);
    // The same inside a deferred transaction, committed afterwards; an
    // exception thrown by the block rolls it back.
    void getDeferredTransactionDatabase(const Block& block, Error* error = nullptr, bool isWrite = false);

    // Waits until nothing is borrowed, then closes every connection.
    void drain();
    // drain(), then stops lending for good and leaves the process's table.
    void destroy();

    const std::filesystem::path& DBPath() const { return m_path; }
    std::optional<std::string> cipherKeyValue() const;
    void setCipherKeyValue(std::optional<std::string> key);
    bool mainDataBase() const;
    void setMainDataBase(bool mainDataBase);
    bool isReady() const;
    bool onceWal() const;
    // Open connections (busy plus free), and how many are borrowed.
    std::int64_t count() const;
    std::int64_t busyCount() const;

    // Called by connections: give back (free) or close and drop (forceClose).
    void freeDatabase(const std::shared_ptr<KoSqlDatabase>& db);
    void closeErrorDatabase(const std::shared_ptr<KoSqlDatabase>& db);

private:
    std::shared_ptr<KoSqlDatabase> getDatabaseWithError(Error& error);
    // A connection for a borrow, with tracing and error printing off; without
    // one the block has already been called with the error, and null answers.
    std::shared_ptr<KoSqlDatabase> borrowForBlock(const Block& block, Error* error);
    bool journalModeWAl(KoSqlDatabase& db);
    bool checkDbError(const Error& error, bool corruptRename);
    void reportCorruption(const std::string& message);
    // Runs the block on a borrowed connection under the slow-operation watch;
    // answers whether it threw (the exception is logged).
    bool runWatched(const Block& block, const std::shared_ptr<KoSqlDatabase>& db, bool inTransaction);
    std::string description() const;

    const std::filesystem::path m_path;
    // Implementation state (sets, condition, monitor, flags) lives in the source.
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace ko
