// ko::KoBMDbPorchMergedFile: where files of merged-forward messages were
// stored on this computer, by file id (logically "KoMergedMsgFile"), a
// category of the porch. The table has no key: every save adds a row and one
// file id may have several; an update changes every row of the id.
//
// Rows are written from maps of column name to value; a name that is no
// identifier is refused before any SQL, and every value, the file id
// included, is a bound parameter. A failed statement with code 11 replaces
// the table by an empty one (on a connection of its own).
//
// Thread affinity: any thread; every statement borrows its own connection.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"

#include <string>

namespace ko {

class KoBMDbPorchMergedFile {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;

    static constexpr const char* kTableName = "KoMergedMsgFile";

    explicit KoBMDbPorchMergedFile(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table and its fid index on the caller's connection: known, present
    // or created in one deferred transaction.
    bool createMergedMsgFileTableWithConnection(const DatabasePtr& db);
    bool saveFile(const Json& file, Error* error = nullptr);
    bool deleteFile(const std::string& fileId, Error* error = nullptr);
    // The first stored row's path; "" when there is none or it cannot be read.
    std::string queryLocalPath(const std::string& fileId);
    // Sets the map's columns on every row of the file id.
    bool updateFile(const Json& file, const std::string& fileId, Error* error = nullptr);
    // On code 11: replaces the table on a write borrow of its own and answers
    // whether it was created again; false for any other code.
    bool processCorruptMergedMsgFileTable(const std::string& tableName, const Error& error);

private:
    // Procedure C before first use, on a borrow of its own.
    void ensureTable();
    // Hands a failed statement's error to the caller and to the repair.
    void failed(const Error& failure, Error* error);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
