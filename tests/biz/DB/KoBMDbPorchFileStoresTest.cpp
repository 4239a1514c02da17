// The merged-file and application-class stores on real keyed files under the
// test data root.
#include "Biz/DB/KoBMDbPorchAppClass.h"
#include "Biz/DB/KoBMDbPorchMergedFile.h"
#include "biz/DB/KoBMDbPorchMessageTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ko::KoBMDAOAppClass;
using ko::KoBMDbPorchAppClass;
using ko::KoBMDbPorchMergedFile;
using kotest::MessageDAOTestDatabase;
using Json = KoBMDbPorchMergedFile::Json;

void fileStoresForceCorrupt(MessageDAOTestDatabase& file, const std::string& logical) {
    ko::KoSqlDatabase::forceErrorForTableForTesting(file.porch->getTableName(logical), 11);
    file.clock->advance(std::chrono::milliseconds(5));
}

TEST(KoBMDbPorchMergedFileTest, RowsOfOneFileIdAreSavedUpdatedAndDeletedTogether) {
    MessageDAOTestDatabase file("merged-rows.sqlite");
    KoBMDbPorchMergedFile store(*file.porch);
    // Quotes and separators in the file id are plain data.
    for (const std::string fid : {"f1", "it's \"odd\"; delete from KoMergedMsgFile --"}) {
        SCOPED_TRACE(fid);
        ko::Error error;
        ASSERT_TRUE(store.saveFile(Json({{"fid", fid}, {"localPath", "/a/1"}}), &error)) << error.describe();
        ASSERT_TRUE(store.saveFile(Json({{"fid", fid}, {"localPath", "/a/2"}, {"bizCode", 3}})));
        EXPECT_EQ(file.query("select count(*) as n from KoMergedMsgFile where fid = ?", {fid})[0]["n"], 2);
        EXPECT_EQ(store.queryLocalPath(fid), "/a/1");

        EXPECT_TRUE(store.updateFile(Json({{"localPath", "/b"}}), fid, &error)) << error.describe();
        const auto rows = file.query("select localPath from KoMergedMsgFile where fid = ?", {fid});
        ASSERT_EQ(rows.size(), 2u);
        for (const auto& row : rows) EXPECT_EQ(row["localPath"], "/b");

        EXPECT_TRUE(store.deleteFile(fid, &error));
        EXPECT_EQ(store.queryLocalPath(fid), "");
    }
    EXPECT_EQ(file.rowCount("KoMergedMsgFile"), 0);
    EXPECT_TRUE(store.updateFile(Json({{"localPath", "/c"}}), "nobody")) << "no rows is success";
}

TEST(KoBMDbPorchMergedFileTest, EmptyPathsReadAsEmptyTextAndBadMapsAreRefusedBeforeAnySql) {
    MessageDAOTestDatabase file("merged-bad.sqlite");
    KoBMDbPorchMergedFile store(*file.porch);
    ASSERT_TRUE(store.saveFile(Json({{"fid", "e"}})));
    EXPECT_EQ(store.queryLocalPath("e"), "") << "a missing path";
    ASSERT_TRUE(store.updateFile(Json({{"localPath", ""}}), "e"));
    EXPECT_EQ(store.queryLocalPath("e"), "");

    ko::Error error;
    EXPECT_FALSE(store.saveFile(Json({{"fid) values (1); --", "x"}}), &error));
    EXPECT_TRUE(error);
    error = {};
    EXPECT_FALSE(store.updateFile(Json::object(), "e", &error));
    EXPECT_TRUE(error);
    error = {};
    EXPECT_FALSE(store.saveFile(Json({{"noSuchColumn", 1}}), &error));
    EXPECT_TRUE(error) << "an unknown column fails with the database's error";
    EXPECT_EQ(file.rowCount("KoMergedMsgFile"), 1) << "nothing lost, nothing added";
}

TEST(KoBMDbPorchMergedFileTest, ACorruptTableIsReplacedWithItsIndexAndReadsEmptyUntilWritten) {
    MessageDAOTestDatabase file("merged-corrupt.sqlite");
    KoBMDbPorchMergedFile store(*file.porch);
    ASSERT_TRUE(store.saveFile(Json({{"fid", "k"}, {"localPath", "/k"}})));
    const auto old = file.porch->getTableName("KoMergedMsgFile");
    fileStoresForceCorrupt(file, "KoMergedMsgFile");
    ko::Error error;
    EXPECT_FALSE(store.saveFile(Json({{"fid", "k"}, {"localPath", "/k2"}}), &error));
    EXPECT_EQ(error.code, 11);
    const auto fresh = file.porch->getTableName("KoMergedMsgFile");
    ASSERT_NE(fresh, old);
    EXPECT_EQ(file.query("select name from sqlite_master where type = 'index' and name = ?",
                         {fresh + "_INDEXKEY_FID"})
                  .size(),
              1u);
    EXPECT_EQ(store.queryLocalPath("k"), "");
    ASSERT_TRUE(store.saveFile(Json({{"fid", "k"}, {"localPath", "/k3"}})));
    EXPECT_EQ(store.queryLocalPath("k"), "/k3");
    EXPECT_FALSE(store.processCorruptMergedMsgFileTable(fresh, ko::Error("x", 5))) << "only code 11 repairs";
    // The statement runners' borrows marked the shared folder's file as damaged; the
    // files of the other tests there are not.
    std::filesystem::remove(file.pool->DBPath().parent_path() / ".dbError");
}

KoBMDAOAppClass fileStoresClass(std::int64_t id, std::string name, std::int64_t delFlag = 0) {
    KoBMDAOAppClass appClass;
    appClass.classId = id;
    appClass.name = std::move(name);
    appClass.lm = 1000 + id;
    appClass.order = 10 - id;
    appClass.delFlag = delFlag;
    appClass.data = Json({{"icon", "i" + std::to_string(id)}});
    return appClass;
}

TEST(KoBMDbPorchAppClassTest, ListsLiveClassesAndASaveReplacesByClassId) {
    MessageDAOTestDatabase file("appclass-list.sqlite");
    KoBMDbPorchAppClass store(*file.porch);
    auto bare = fileStoresClass(3, "three");
    bare.data.reset();
    ASSERT_TRUE(store.updateAppClassList({fileStoresClass(1, "one"), fileStoresClass(2, "two", 1), bare}));
    auto list = store.getAppClassList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], fileStoresClass(1, "one"));
    EXPECT_EQ((*list)[1], bare) << "no data map reads back none";
    EXPECT_EQ(file.query("select data from AppClass where classId = 3")[0]["data"], "");

    ASSERT_TRUE(store.updateAppClassList({fileStoresClass(1, "uno")}));
    list = store.getAppClassList();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "uno");
    EXPECT_EQ(file.rowCount("AppClass"), 3);
}

TEST(KoBMDbPorchAppClassTest, AnEmptyListAnswersFalseAndTouchesNothing) {
    MessageDAOTestDatabase file("appclass-empty.sqlite");
    KoBMDbPorchAppClass store(*file.porch);
    ASSERT_TRUE(store.updateAppClassList({fileStoresClass(1, "one")}));
    ko::Error error;
    EXPECT_FALSE(store.updateAppClassList({}, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(store.getAppClassList()->size(), 1u);
}

TEST(KoBMDbPorchAppClassTest, AFailingRecordMakesTheSaveFalseKeepsTheFirstErrorAndTheOthersAreWritten) {
    MessageDAOTestDatabase file("appclass-fail.sqlite");
    KoBMDbPorchAppClass store(*file.porch);
    // Refuses the class names "bad..." inside the database.
    file.exec(
        "create trigger appClassRefuse before insert on AppClass when new.name like 'bad%' "
        "begin select raise(abort, 'refused class'); end");
    kotest::LogCapture log;
    ko::Error error;
    EXPECT_FALSE(store.updateAppClassList(
        {fileStoresClass(1, "bad first"), fileStoresClass(2, "bad second"), fileStoresClass(3, "good")},
        &error));
    EXPECT_NE(error.describe().find("refused class"), std::string::npos) << error.describe();
    const auto list = store.getAppClassList();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].classId, 3);
    int logged = 0;
    for (const auto& line : log.lines())
        logged += line.message.find("updateAppClassList(insert or relplace):classId=") != std::string::npos;
    EXPECT_EQ(logged, 2) << "each failing record is logged";
}

TEST(KoBMDbPorchAppClassTest, ACorruptTableIsReplacedAndListsEmptyUntilSavedAgain) {
    MessageDAOTestDatabase file("appclass-corrupt.sqlite");
    KoBMDbPorchAppClass store(*file.porch);
    ASSERT_TRUE(store.updateAppClassList({fileStoresClass(1, "one")}));
    fileStoresForceCorrupt(file, "AppClass");
    ko::Error error;
    store.getAppClassList(&error);
    EXPECT_EQ(error.code, 11);
    const auto list = store.getAppClassList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(store.updateAppClassList({fileStoresClass(4, "four")}));
    EXPECT_EQ(store.getAppClassList()->size(), 1u);
}

}  // namespace
