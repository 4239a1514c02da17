// The merged-file table: create with its index, save and update from column
// maps, delete and path lookup by file id, and the repair on its own borrow.
#include "Biz/DB/KoBMDbPorchMergedFile.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

constexpr const char* kMergedFileCreate =
    "create table IF NOT EXISTS %@ (md5 varchar(255), fid varchar(255), fileName varchar(255), localPath "
    "nvarchar(255), bizCode integer, transType integer, fileType integer, transTime integer, bmd5 "
    "varchar(255), "
    "sha256 varchar(255), params text, status integer, reserve text);";
constexpr const char* kMergedFileIndex = "CREATE INDEX IF NOT EXISTS %@_INDEXKEY_FID ON %@ (fid);";
// The file id's own parameter of the update, apart from the map's columns.
constexpr const char* kMergedFileIdParameter = "koMergedFileWhereFid";

}  // namespace

bool KoBMDbPorchMergedFile::createMergedMsgFileTableWithConnection(const DatabasePtr& db) {
    return dbstore::ensureTable(m_porch, kTableName, db, "会话表已存在 : ", [&](const std::string& name) {
        db->beginDeferredTransaction();
        db->executeUpdate(KoBMDbPorch::withTableName(kMergedFileCreate, name));
        db->executeUpdate(KoBMDbPorch::withTableName(kMergedFileIndex, name));
        const bool ok = db->commit();
        KO_LOG(LogHelper::kInfo, "会话表建表 : " + name + ", " + (ok ? "成功" : "失败"));
        return ok;
    });
}

bool KoBMDbPorchMergedFile::processCorruptMergedMsgFileTable(const std::string& tableName,
                                                             const Error& error) {
    if (error.code != dbstore::kSqlCorrupt) return false;
    bool created = false;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            created = dbstore::processCorruptStoreTable(
                m_porch, tableName, kTableName, db, error,
                [&](const DatabasePtr& d) { return createMergedMsgFileTableWithConnection(d); });
        },
        nullptr, true, true);
    return created;
}

void KoBMDbPorchMergedFile::ensureTable() {
    if (m_porch.isTableRegistered(m_porch.getTableName(kTableName))) return;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) { createMergedMsgFileTableWithConnection(db); }, nullptr,
        true, true);
}

void KoBMDbPorchMergedFile::failed(const Error& failure, Error* error) {
    if (error) *error = failure;
    // Handed to the repair whether or not the caller asked for the error: a
    // corrupt table left in place would fail every later call too.
    processCorruptMergedMsgFileTable(m_porch.getTableName(kTableName), failure);
}

bool KoBMDbPorchMergedFile::saveFile(const Json& file, Error* error) {
    ensureTable();
    Error failure;
    const auto sql = KoBMDbPorch::genInsertSQL(file, m_porch.getTableName(kTableName), &failure);
    if (!sql) {
        if (error) *error = failure;
        return false;
    }
    if (m_porch.execute_updateWithDictParam(*sql, file, &failure)) return true;
    failed(failure, error);
    return false;
}

bool KoBMDbPorchMergedFile::updateFile(const Json& file, const std::string& fileId, Error* error) {
    ensureTable();
    Error failure;
    auto sql = KoBMDbPorch::genUpdateSQL(file, m_porch.getTableName(kTableName), &failure);
    if (!sql || file.contains(kMergedFileIdParameter)) {
        if (!sql) failure = Error(KoBMDbPorch::kErrorDomain, KoBMDbPorch::kBadIdentifier, "refused file map");
        if (error) *error = failure;
        return false;
    }
    Json parameters = file;
    parameters[kMergedFileIdParameter] = fileId;
    *sql += std::string(" where fid = :") + kMergedFileIdParameter;
    if (m_porch.execute_updateWithDictParam(*sql, parameters, &failure)) return true;
    failed(failure, error);
    return false;
}

bool KoBMDbPorchMergedFile::deleteFile(const std::string& fileId, Error* error) {
    ensureTable();
    const auto table = m_porch.getTableName(kTableName);
    Error failure;
    if (KoBMDbPorch::isIdentifier(table) &&
        m_porch.execute_updateWithError(&failure, "delete from " + table + " where fid = ?", {fileId}))
        return true;
    if (!failure)
        failure =
            Error(KoBMDbPorch::kErrorDomain, KoBMDbPorch::kBadIdentifier, "no connection for deleteFile");
    failed(failure, error);
    return false;
}

std::string KoBMDbPorchMergedFile::queryLocalPath(const std::string& fileId) {
    ensureTable();
    std::string path;
    bool found = false;
    Error failure;
    m_porch.getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table)) return;
            const bool ok = dbstore::queryRows(*db, "select localPath from " + table + " where fid = ?",
                                               {fileId}, [&](const KoSqlResultSet& row) {
                                                   if (found) return;
                                                   found = true;
                                                   path = row.textFor("localPath");
                                               });
            if (!ok) failure = db->lastError();
        },
        nullptr);
    if (!found && failure) failed(failure, nullptr);
    return path;
}

}  // namespace ko
