// The on-demand document store in a temporary data root: its folder made on
// first use, saving through the undo stack's clean state, and every way it
// can fail to open, which leaves what is on disk untouched.
#include "UI/qt/AppDocumentStore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QUndoCommand>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace app_document_store_test {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path freshFolder(const std::string& name) {
    const fs::path folder = kotest::dataRoot() / "document-store" / name;
    fs::remove_all(folder);
    return folder;
}

class RecordingHost : public ko::IAppHost {
public:
    void applyLightPalette() override {}
    void setMenuBarVisible(bool) override {}
    KeyWindow keyWindow() const override { return {}; }
    void requestTerminate() override {}
    bool presentError(const ko::Error& error) override {
        presented.push_back(error);
        return false;
    }
    void showQuitAnywayAlert(const QuitAlert&, std::function<void(bool)>) override {}
    std::vector<ko::Error> presented;
};

TEST(AppDocumentStoreTest, MadeInItsOwnFolderAndSavedWhenTheStackHasChanges) {
    EXPECT_EQ(ko::AppDocumentStore::defaultFolder().parent_path(), kotest::dataRoot());
    const fs::path folder = freshFolder("nested/deeper");
    auto opened = ko::AppDocumentStore::open(folder);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ko::AppDocumentStore>>(opened));
    auto store = std::get<std::shared_ptr<ko::AppDocumentStore>>(opened);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(store->file())) << "nothing written before a save";
    EXPECT_TRUE(store->commitEditing());
    EXPECT_FALSE(store->hasChanges());

    store->document()["note"] = "kept";
    store->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    EXPECT_TRUE(store->hasChanges());
    EXPECT_FALSE(store->save().has_value());
    EXPECT_FALSE(store->hasChanges());

    auto reopened = ko::AppDocumentStore::open(folder);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ko::AppDocumentStore>>(reopened));
    EXPECT_EQ(std::get<std::shared_ptr<ko::AppDocumentStore>>(reopened)->document()["note"], "kept");

    // A folder that became unwritable: the save reports, the changes stay.
    store->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
    fs::remove(store->file());
    fs::create_directory(store->file());  // a folder where the file goes
    const auto error = store->save();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, ko::AppDocumentStore::kStoreErrorDomain);
    EXPECT_EQ(error->code, ko::AppDocumentStore::kWriteFailed);
    EXPECT_TRUE(store->hasChanges());
}

TEST(AppDocumentStoreTest, OpeningFailuresAreErrorsAndLeaveTheDiskAsItWas) {
    const fs::path fileInstead = freshFolder("a-file");
    fs::create_directories(fileInstead.parent_path());
    std::ofstream(fileInstead) << "not a folder";
    const fs::path corrupt = freshFolder("corrupt");
    fs::create_directories(corrupt);
    std::ofstream(corrupt / ko::AppDocumentStore::kStoreFileName) << "{\"half\": ";
    const fs::path array = freshFolder("array");
    fs::create_directories(array);
    std::ofstream(array / ko::AppDocumentStore::kStoreFileName) << "[1, 2]";
    const fs::path underAFile = fileInstead / "below";

    struct Case {
        fs::path folder;
        std::string domain;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {fileInstead, "YOUR_ERROR_DOMAIN", 101,
         "Expected a folder to store application data, found a file (" + fileInstead.string() + ")."},
        {corrupt, "AppDocumentStore", 2, "does not hold a JSON object"},
        {array, "AppDocumentStore", 2, "does not hold a JSON object"},
        {underAFile, "AppDocumentStore", 1, underAFile.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto opened = ko::AppDocumentStore::open(c.folder);
        ASSERT_TRUE(std::holds_alternative<ko::Error>(opened));
        const auto& error = std::get<ko::Error>(opened);
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    EXPECT_EQ(readAll(fileInstead), "not a folder");
    EXPECT_EQ(readAll(corrupt / ko::AppDocumentStore::kStoreFileName), "{\"half\": ");
}

TEST(AppDocumentStoreTest, TheMakerPresentsTheFailureThenTheMissingStore) {
    const fs::path fileInstead = freshFolder("maker-file");
    fs::create_directories(fileInstead.parent_path());
    std::ofstream(fileInstead) << "x";
    const auto host = std::make_shared<RecordingHost>();

    EXPECT_EQ(ko::AppDocumentStore::maker(host, fileInstead)(), nullptr);
    ASSERT_EQ(host->presented.size(), 2u);
    EXPECT_EQ(host->presented[0].code, 101);
    EXPECT_EQ(host->presented[1].domain, "YOUR_ERROR_DOMAIN");
    EXPECT_EQ(host->presented[1].code, 9999);
    EXPECT_EQ(host->presented[1].message, "Failed to initialize the store");
    EXPECT_EQ(host->presented[1].userInfo["failureReason"], "There was an error building up the data file.");

    host->presented.clear();
    EXPECT_NE(ko::AppDocumentStore::maker(host, freshFolder("maker-ok"))(), nullptr);
    EXPECT_TRUE(host->presented.empty());
}

}  // namespace app_document_store_test
