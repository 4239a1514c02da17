// The schema upgrade steps of the user database, one per listed version.
//
// Steps 2.0 and 2.2 work on the old-layout database, the others on the
// user's file; 2.1, 2.3, 2.4, 3.9, 4.1, 4.2, 4.4 and 4.5 have nothing to do.
// Tables are fixed logical names in the statements, except KOCharacter in
// step 4.3, which may have been repaired under another physical name.
//
// A step succeeds when every statement it ran succeeded. Work that is already
// done is no failure: a missing table (or a missing old-layout file) leaves
// nothing to change, and adding a column that is there already
// ("duplicate column name") counts as done. That keeps a step that was cut
// short safe to run again at the next login, which is what the walk does
// with a failed step.
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Facade/KoBMContext.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IStatisticManager.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace ko {
namespace {

using DatabasePtr = std::shared_ptr<KoSqlDatabase>;
using Arguments = std::vector<KoSqlValue>;

constexpr std::array<const char*, 3> kStepsOldTables{"message", "groupmessage", "receive_message"};

// The first real failure of the step running on this thread; a step runs
// synchronously on its caller's thread, and stepsOnPool() hands it to the walk.
thread_local Error tStepsFailure;

// Runs one statement; true when it ran or had nothing left to do. A real
// failure is logged at ERROR and kept for the walk.
bool stepsRun(const DatabasePtr& db, const std::string& sql, const Arguments& arguments = {}) {
    if (db->executeUpdate(sql, arguments)) return true;
    const auto failure = db->lastError();
    if (ZTDatabaseUpdater::isNothingToDo(failure)) return true;
    LogHelper::logError(failure);
    if (!tStepsFailure) tStepsFailure = failure;
    return false;
}

std::string stepsSeconds(std::chrono::steady_clock::time_point start) {
    char text[32];
    std::snprintf(text, sizeof text, "%f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return text;
}

// Runs `work` on a connection of `pool` (in a deferred transaction unless
// `plain`); the pool's error goes to *error and the step fails.
bool stepsOnPool(const std::shared_ptr<ZTKoDatabasePool>& pool, Error* error, bool plain,
                 const std::function<bool(const DatabasePtr&)>& work) {
    if (!pool) {
        if (error)
            *error = Error(ZTDatabaseUpdater::kErrorDomain, ZTDatabaseUpdater::kNoDatabase, "no database");
        return false;
    }
    bool ok = false;
    const ZTKoDatabasePool::Block block = [&](const DatabasePtr& db, const Error& borrowError) {
        if (!db) {
            if (error) *error = borrowError;
            return;
        }
        tStepsFailure = {};
        ok = work(db);
        if (!ok && error && !*error) *error = tStepsFailure;
        tStepsFailure = {};
    };
    if (plain)
        pool->getDatabase(block, error);
    else
        pool->getDeferredTransactionDatabase(block, error);
    return ok;
}

bool stepsNothing(ZTDatabaseUpdater&, Error*) {
    return true;
}

// Column additions on the old-layout tables that exist, in order, while
// nothing has failed; the second of each pair only after the first.
bool stepsAddOldColumns(const DatabasePtr& db, const char* first, const char* second) {
    for (const char* table : kStepsOldTables) {
        if (!ZTDatabaseUpdater::tableExists(table, db)) continue;
        const std::string alter = std::string("alter table ") + table + " add ";
        if (!stepsRun(db, alter + first + " integer default 0")) return false;
        if (!stepsRun(db, alter + second + " integer default 0")) return false;
    }
    return true;
}

bool stepsUpgrade20(ZTDatabaseUpdater& updater, Error* error) {
    const auto pool = updater.openOldDatabasePool();
    if (!pool) return true;  // no old-layout file: nothing to move forward
    return stepsOnPool(pool, error, false, [](const DatabasePtr& db) {
        if (!stepsRun(db,
                      "update message set sent_status = ? where sent_status != ? and sent_status != ?  and "
                      "msg_type != ?;",
                      {1, 1, 5, 3}))
            return false;
        if (!stepsRun(db,
                      "update groupmessage set sent_status =  ? where sent_status != ? and sent_status !=? ;",
                      {1, 1, 5}))
            return false;
        return stepsAddOldColumns(db, "s_basemsgid", "s_msgid");
    });
}

bool stepsUpgrade22(ZTDatabaseUpdater& updater, Error* error) {
    const auto pool = updater.openOldDatabasePool();
    if (!pool) return true;
    return stepsOnPool(pool, error, false, [](const DatabasePtr& db) {
        bool ok = stepsAddOldColumns(db, "c_basemsgid", "c_msgid");
        for (const char* table : kStepsOldTables) {
            if (!ZTDatabaseUpdater::tableExists(table, db)) continue;
            const std::string name = table;
            ok = stepsRun(db, "update " + name +
                                  " set s_basemsgid = (msg_ctime *1000 <<20) where s_basemsgid = 0") &&
                 stepsRun(db, "update " + name + " set msg_ctime = cast(msg_ctime*1000 as int )/1000.0") &&
                 ok;
        }
        return ok;
    });
}

bool stepsUpgrade35(ZTDatabaseUpdater& updater, Error* error) {
    return stepsOnPool(updater.databasePool(), error, true, [](const DatabasePtr& db) {
        if (!ZTDatabaseUpdater::tableExists("KOCloudFile", db)) return true;
        if (!db->beginExclusiveTransaction()) {
            tStepsFailure = db->lastError();
            LogHelper::logError(tStepsFailure);
            return false;
        }
        const bool ok = stepsRun(db, "alter table KOCloudFile add DATA text default ''");
        return db->commit() && ok;
    });
}

bool stepsUpgrade36(ZTDatabaseUpdater& updater, Error* error) {
    return stepsOnPool(updater.databasePool(), error, false, [](const DatabasePtr& db) {
        bool ok = true;
        if (ZTDatabaseUpdater::tableExists("KOCharacter", db)) {
            // Public accounts are fetched again; their list checksum goes with them.
            ok =
                stepsRun(db, "delete from KOCharacter where char_type = ?", {8}) &&
                stepsRun(
                    db, "delete from KOConfig where config_key='KoServiceListMd5' or config_key='PublicMid'");
        }
        if (ZTDatabaseUpdater::tableExists("KOCloudFile", db)) {
            ok = stepsRun(db, "alter table KOCloudFile add CPATH varchar(255)") && ok;
            ok = stepsRun(db, "alter table KOCloudFile add CHAR_TYPE integer") && ok;
            ok = stepsRun(db, "alter table KOCloudFile add CHAR_ID integer") && ok;
        }
        return ok;
    });
}

bool stepsUpgrade37(ZTDatabaseUpdater& updater, Error* error) {
    return stepsOnPool(updater.databasePool(), error, false, [](const DatabasePtr& db) {
        bool ok = true;
        if (ZTDatabaseUpdater::tableExists("KOTableMap", db))
            ok = stepsRun(db, "alter table KOTableMap add DELETE_CONTACT_BASEMSGID integer");
        if (ZTDatabaseUpdater::tableExists("KOConversation", db)) {
            ok = stepsRun(db, "alter table KOConversation add ACTIVE_TIME date") && ok;
            ok = stepsRun(db, "update KOConversation set ACTIVE_TIME =  MESSAGE_TIME") && ok;
        }
        return ok;
    });
}

bool stepsUpgrade38(ZTDatabaseUpdater& updater, Error* error) {
    return stepsOnPool(updater.databasePool(), error, false, [](const DatabasePtr& db) {
        if (!ZTDatabaseUpdater::tableExists("KOConversation", db)) return true;
        bool ok = stepsRun(db, "alter table KOConversation add READ_MESSAGE_SBASEMSGID integer default 0");
        ok = stepsRun(db, "alter table KOConversation add READ_MESSAGE_SMSGID2 integer default 0") && ok;
        return ok;
    });
}

bool stepsUpgrade40(ZTDatabaseUpdater& updater, Error* error) {
    return stepsOnPool(updater.databasePool(), error, false, [](const DatabasePtr& db) {
        KO_LOG(LogHelper::kInfo, "update KOCloudFileList begin");
        if (!ZTDatabaseUpdater::tableExists("KOCloudFileList", db)) return true;
        static constexpr const char* uniqueIndex =
            "create unique index if not exists KOCloudFileList_UK on KOCloudFileList (CPATH)";
        bool ok = db->executeUpdate(uniqueIndex);
        if (!ok) {
            // Rows sharing a CPATH: keep the last one of each.
            ok = stepsRun(db,
                          "delete from KOCloudFileList  where rowid not in (select max(rowid) from "
                          "KOCloudFileList group by CPATH)") &&
                 stepsRun(db, uniqueIndex);
        }
        ok = stepsRun(db, "update KOCloudFileList set STATUS = ? where STATUS is NULL", {4}) && ok;
        for (const char* column : {"SENDER_UID integer default 0", "UPDATETIME integer default 0",
                                   "FILESIZE integer default 0", "TRANSFERTYPE integer default 0",
                                   "EXTENSION varchar(255) default ''", "UPDATEMONTH integer default 0"})
            ok = stepsRun(db, std::string("alter table KOCloudFileList add ") + column) && ok;
        for (const char* index :
             {"create index if not exists KO_CloudFileList_UPDATETIME_INDEXKEY on KOCloudFileList "
              "(UPDATETIME "
              "desc,TRANSFERTYPE)",
              "create index if not exists KO_CloudFileList_FILESIZE_INDEXKEY on KOCloudFileList (FILESIZE "
              "desc,UPDATETIME,TRANSFERTYPE)",
              "create index if not exists KO_CloudFileList_EXTENSION_INDEXKEY on KOCloudFileList "
              "(EXTENSION,UPDATETIME,TRANSFERTYPE)",
              "create index if not exists KO_CloudFileList_UPDATEMONTH_INDEXKEY on KOCloudFileList "
              "(UPDATEMONTH,TRANSFERTYPE)"})
            ok = stepsRun(db, index) && ok;
        KO_LOG(LogHelper::kInfo, "update KOCloudFileList end");
        return ok;
    });
}

// The "kochat_data_upgrade" report of the group-chat copy.
void stepsReportKoChats(ZTDatabaseUpdater& updater, bool copied, const DatabasePtr& db) {
    std::int64_t groups = 0;
    std::int64_t topics = 0;
    if (copied) {
        if (auto rows = db->executeQuery("select CHAR_TYPE from KoChat")) {
            while (rows->next()) {
                const auto type = rows->int64At(0);
                groups += type == 4;
                topics += type == 5;
            }
            rows->close();
        }
    }
    const auto statistics = updater.statisticManager();
    if (!statistics) return;
    statistics->sendBusinessLog("kochat_data_upgrade", {{"success", copied},
                                                        {"total_count", groups + topics},
                                                        {"topic_count", topics},
                                                        {"group_count", groups}});
}

bool stepsUpgrade43(ZTDatabaseUpdater& updater, Error* error) {
    const auto character = updater.resolveTableName("KOCharacter");
    if (!KoBMDbPorch::isIdentifier(character)) {
        if (error)
            *error = Error(ZTDatabaseUpdater::kErrorDomain, ZTDatabaseUpdater::kBadVersion,
                           "no usable name for KOCharacter: " + character);
        return false;
    }
    return stepsOnPool(updater.databasePool(), error, false, [&](const DatabasePtr& db) {
        if (!ZTDatabaseUpdater::tableExists("KoChat", db)) return true;
        KO_LOG(LogHelper::kInfo, "delete old data KoChat begin");
        auto start = std::chrono::steady_clock::now();
        bool ok = stepsRun(db, "delete from KoChat");
        ok = stepsRun(db, "delete from KoChatMember") && ok;
        ok = stepsRun(db, "delete from KoChatCard") && ok;
        KO_LOG(LogHelper::kInfo, "delete old data KoChat cost: " + stepsSeconds(start) + " 秒");

        KO_LOG(LogHelper::kInfo, "Alert unix index begin ");
        start = std::chrono::steady_clock::now();
        const bool r1 =
            db->executeUpdate("CREATE UNIQUE INDEX IF NOT EXISTS KoChat_UNIX_INDEX_UID on KoChat(CHAR_ID)");
        const bool r2 = db->executeUpdate(
            "CREATE UNIQUE INDEX IF NOT EXISTS KoChatMember_UNIX_INDEX_UID on KoChatMember(CHAR_ID)");
        const bool r3 = db->executeUpdate(
            "CREATE UNIQUE INDEX IF NOT EXISTS KoChatCard_UNIX_INDEX_UID on KoChatCard(CHAR_ID)");
        KO_LOG(LogHelper::kInfo, "Alert unix index:r1=" + std::to_string(r1) + ",r2=" + std::to_string(r2) +
                                     ",r3=" + std::to_string(r3) + ", cost: " + stepsSeconds(start) + " 秒");

        KO_LOG(LogHelper::kInfo, "update KoChat begin");
        start = std::chrono::steady_clock::now();
        const bool copied = stepsRun(
            db,
            KoBMDbPorch::withTableName("INSERT INTO KoChat SELECT CHAR_ID, CHAR_TYPE, TIME_STAMP, "
                                       "CLIENT_TIME_STAMP, ORDER_VALUE, DATA FROM %@ where CHAR_TYPE = '4' "
                                       "or CHAR_TYPE = '5'",
                                       character));
        KO_LOG(LogHelper::kInfo,
               "update KoChat end：r1=" + std::to_string(copied) + ",cost: " + stepsSeconds(start) + " 秒");
        ok = copied && ok;
        stepsReportKoChats(updater, copied, db);

        if (character != "KOCharacter")
            ok = stepsRun(db, KoBMDbPorch::withTableName(
                                  "CREATE UNIQUE INDEX IF NOT EXISTS %@_UK ON %@ ('CHAR_ID', 'CHAR_TYPE');",
                                  character)) &&
                 ok;
        ok = stepsRun(db,
                      KoBMDbPorch::withTableName(
                          "CREATE INDEX IF NOT EXISTS %@_INDEX_CHAR_TYPE ON %@ (CHAR_TYPE);", character)) &&
             ok;
        return ok;
    });
}

}  // namespace

const ZTDatabaseUpdater::StepTable& ZTDatabaseUpdater::upgradeSteps() {
    static const StepTable steps{
        {"2.0", stepsUpgrade20}, {"2.1", stepsNothing},   {"2.2", stepsUpgrade22}, {"2.3", stepsNothing},
        {"2.4", stepsNothing},   {"3.5", stepsUpgrade35}, {"3.6", stepsUpgrade36}, {"3.7", stepsUpgrade37},
        {"3.8", stepsUpgrade38}, {"3.9", stepsNothing},   {"4.0", stepsUpgrade40}, {"4.1", stepsNothing},
        {"4.2", stepsNothing},   {"4.3", stepsUpgrade43}, {"4.4", stepsNothing},   {"4.5", stepsNothing},
    };
    return steps;
}

std::shared_ptr<ZTKoDatabasePool> ZTDatabaseUpdater::openOldDatabasePool() {
    if (!m_oldDatabasePool) m_oldDatabasePool = getOldDatabasePoolForUser();
    return m_oldDatabasePool;
}

std::string ZTDatabaseUpdater::resolveTableName(const std::string& logicalName) const {
    if (m_tableName) return m_tableName(logicalName);
    const auto imp = BizFacade::sharedInstance().bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    const auto context = server ? server->loginUserContext() : nullptr;
    const auto porch = context ? context->dbPorch() : nullptr;
    return porch ? porch->getTableName(logicalName) : logicalName;
}

std::shared_ptr<IStatisticManager> ZTDatabaseUpdater::statisticManager() const {
    if (m_statistics) return m_statistics();
    const auto imp = BizFacade::sharedInstance().bizFacadeImp();
    return imp ? std::dynamic_pointer_cast<IStatisticManager>(imp->managerForClass("StatisticManager"))
               : nullptr;
}

}  // namespace ko
