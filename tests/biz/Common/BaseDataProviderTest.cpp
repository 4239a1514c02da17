#include "Biz/Common/BaseDataProvider.h"
#include "Biz/DB/KoSqlDatabase.h"

#include "biz/fakes/FakeBusiness.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using Json = ko::BaseDataProvider::Json;
using ko::BaseDataProvider;
using kotest::FakeRegistry;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

struct SignedInProvider {
    FakeRegistry registry;
    BaseDataProvider provider{registry.imp};
    explicit SignedInProvider(std::int64_t uid = 42) {
        if (uid != 0) registry.server()->m_user = kotest::character(uid, 3);
    }
};

TEST(BaseDataProviderTest, TransformIsItsOwnInverseAndRepeatsTheKeyEvery21Bytes) {
    const auto key = BaseDataProvider::datKey();
    ASSERT_TRUE(key) << "the test deployment holds biz.dat_key";
    EXPECT_EQ(BaseDataProvider::transform("", *key), "");

    std::mt19937 random(7);
    for (const std::size_t size : {1u, 20u, 21u, 22u, 1000u}) {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        const auto scrambled = BaseDataProvider::transform(bytes, *key);
        EXPECT_EQ(scrambled.size(), size);
        EXPECT_EQ(BaseDataProvider::transform(scrambled, *key), bytes);
    }
    const std::string zeros(43, '\0');
    const auto scrambled = BaseDataProvider::transform(zeros, *key);
    EXPECT_EQ(scrambled[21], scrambled[0]);
    EXPECT_EQ(scrambled[42], scrambled[0]);
    EXPECT_EQ(static_cast<std::uint8_t>(scrambled[0]), (*key)[0]);
}

TEST(BaseDataProviderTest, SavedDictionariesLoadBackAndAreNotPlainJsonOnDisk) {
    SignedInProvider signedIn;
    const Json dictionary = {
        {"version", 3}, {"ids", {1, 2, 3}}, {"names", {{"7", "Ann"}}}, {"note", "汉字 ok"}};
    ASSERT_TRUE(signedIn.provider.saveDictionary(dictionary, "fl.dat"));
    EXPECT_EQ(signedIn.provider.loadDictionary("fl.dat"), dictionary);

    const auto folder = BaseDataProvider::dictionaryFolder(42);
    EXPECT_EQ(folder, kotest::dataRoot() / "User" / "42" / "db");
    const auto raw = readFile(folder / "fl.dat");
    EXPECT_FALSE(Json::accept(raw));
    EXPECT_EQ(raw.size(), dictionary.dump(2).size());
    EXPECT_EQ(modeOf(folder / "fl.dat"), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);

    // Saving again replaces the file whole; no temporary file stays behind.
    ASSERT_TRUE(signedIn.provider.saveDictionary(Json{{"version", 4}}, "fl.dat"));
    EXPECT_EQ(signedIn.provider.loadDictionary("fl.dat"), (Json{{"version", 4}}));
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(BaseDataProviderTest, AMissingFileIsEmptyAndGarbageIsNone) {
    SignedInProvider signedIn;
    EXPECT_EQ(signedIn.provider.loadDictionary("ls.dat"), Json::object());
    std::ofstream(BaseDataProvider::dictionaryFolder(42) / "cl.dat", std::ios::binary)
        << "{\"plain\": \"json\"}";
    EXPECT_EQ(signedIn.provider.loadDictionary("cl.dat"), std::nullopt);
}

TEST(BaseDataProviderTest, NobodySignedInSavesNothingAndLoadsFromUserZero) {
    SignedInProvider nobody(0);
    EXPECT_FALSE(nobody.provider.saveDictionary(Json{{"a", 1}}, "fl.dat"));
    EXPECT_EQ(nobody.provider.loadDictionary("fl.dat"), Json::object());
    EXPECT_TRUE(std::filesystem::is_directory(BaseDataProvider::dictionaryFolder(0)));
}

TEST(BaseDataProviderTest, BadInputIsRefusedAndTheStoredFileKept) {
    SignedInProvider signedIn;
    ASSERT_TRUE(signedIn.provider.saveDictionary(Json{{"kept", true}}, "mrl.dat"));
    EXPECT_FALSE(signedIn.provider.saveDictionary(nullptr, "mrl.dat"));
    EXPECT_FALSE(signedIn.provider.saveDictionary(Json{{"bad", std::string("\xff\xfe")}}, "mrl.dat"));
    EXPECT_EQ(signedIn.provider.loadDictionary("mrl.dat"), (Json{{"kept", true}}));

    kotest::LogCapture capture;
    for (const char* name : {"", ".", "..", "../escape.dat", "a/b.dat"}) {
        EXPECT_FALSE(signedIn.provider.saveDictionary(Json{{"a", 1}}, name)) << name;
        EXPECT_EQ(signedIn.provider.loadDictionary(name), std::nullopt) << name;
    }
    EXPECT_FALSE(
        std::filesystem::exists(BaseDataProvider::dictionaryFolder(42).parent_path() / "escape.dat"));
    EXPECT_GE(capture.errorsContaining("refused dictionary file name"), 5);
}

TEST(BaseDataProviderTest, StatementPartsCarryPlaceholdersAndOrderedValues) {
    const auto single = BaseDataProvider::genInsertSQL(Json{{"NAME", "x"}});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->text, "(NAME) VALUES (?)");
    EXPECT_EQ(single->values, (std::vector<Json>{"x"}));

    const Json record = {{"id", 7}, {"tags", {1, "a"}}, {"extra", {{"k", 1}}}, {"note", nullptr}};
    const auto insert = BaseDataProvider::genInsertSQL(record);
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->text, "(id,tags,extra,note) VALUES (?,?,?,?)");
    ASSERT_EQ(insert->values.size(), 4u);
    EXPECT_EQ(insert->values[1], Json(Json{1, "a"}.dump(2)));
    EXPECT_EQ(Json::parse(insert->values[2].get<std::string>()), (Json{{"k", 1}}));
    EXPECT_TRUE(insert->values[3].is_null());

    const auto update = BaseDataProvider::genUpdateSQL(record);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->text, "id = ?,tags = ?,extra = ?,note = ?");
    EXPECT_EQ(update->values, insert->values);

    EXPECT_EQ(BaseDataProvider::genQueryFields({"a", "b", "c"}), "a,b,c");
    EXPECT_EQ(BaseDataProvider::genQueryFields({}), "");
}

TEST(BaseDataProviderTest, ColumnNamesThatAreNotIdentifiersAreRefused) {
    kotest::LogCapture capture;
    for (const std::string name :
         {"a b", "1a", "x;DROP TABLE t", "", "na-me", "\xc3\xa9t\xc3\xa9", "a)", "?"}) {
        EXPECT_FALSE(BaseDataProvider::isValidColumnName(name)) << name;
        EXPECT_FALSE(BaseDataProvider::genInsertSQL(Json{{"ok", 1}, {name, 2}})) << name;
        EXPECT_FALSE(BaseDataProvider::genUpdateSQL(Json{{name, 2}})) << name;
        EXPECT_FALSE(BaseDataProvider::genQueryFields({"ok", name})) << name;
    }
    EXPECT_GE(capture.errorsContaining("refused column name"), 24);
    for (const std::string name : {"a", "_x", "CHARACTER_ID", "t9_Z"})
        EXPECT_TRUE(BaseDataProvider::isValidColumnName(name));
    EXPECT_FALSE(BaseDataProvider::genInsertSQL(Json::object()));
    EXPECT_FALSE(BaseDataProvider::genInsertSQL(Json::array({1})));
}

// The statement parts run against a real encrypted database file.
class SqlCipherFile {
public:
    explicit SqlCipherFile(const std::filesystem::path& path)
        : m_db(ko::KoSqlDatabase::databaseWithPath(path)) {
        m_db->setKey(std::string("test-passphrase"));
        EXPECT_TRUE(m_db->open()) << m_db->lastErrorMessage();
        exec(
            "CREATE TABLE IF NOT EXISTS T (id INTEGER PRIMARY KEY, name TEXT, tags TEXT, score REAL, flag "
            "INTEGER, note TEXT)");
    }
    ~SqlCipherFile() { m_db->close(); }

    void exec(const std::string& sql) { EXPECT_TRUE(m_db->executeUpdate(sql)) << m_db->lastErrorMessage(); }
    // Runs `sql` with the values bound in order.
    void run(const std::string& sql, const std::vector<Json>& values) {
        std::vector<ko::KoSqlValue> arguments;
        for (const auto& value : values) arguments.push_back(ko::KoSqlValue::fromJson(value));
        EXPECT_TRUE(m_db->executeUpdate(sql, arguments)) << sql << ": " << m_db->lastErrorMessage();
    }
    // The row of `id` as JSON (columns by name; NULL as null), or null when missing.
    Json row(std::int64_t id) {
        auto rows = m_db->executeQuery("SELECT name, tags, score, flag, note FROM T WHERE id = ?", {id});
        EXPECT_TRUE(rows) << m_db->lastErrorMessage();
        Json row;
        if (rows && rows->next()) row = rows->rowDictionary();
        return row;
    }
    long long count() {
        auto rows = m_db->executeQuery("SELECT COUNT(*) FROM T");
        return rows && rows->next() ? rows->int64At(0) : -1;
    }

private:
    std::shared_ptr<ko::KoSqlDatabase> m_db;
};

TEST(BaseDataProviderE2E, InsertOrReplaceAndUpdateRunOnAnEncryptedDatabase) {
    const auto path = kotest::dataRoot() / "statements.db";
    {
        SqlCipherFile db(path);
        const Json record = {{"id", 1},
                             {"name", "O'Brien\"); DROP TABLE T; --"},
                             {"tags", {1, "x", {{"deep", true}}}},
                             {"score", 2.5},
                             {"flag", true},
                             {"note", nullptr}};
        const auto insert = BaseDataProvider::genInsertSQL(record);
        ASSERT_TRUE(insert);
        db.run("INSERT OR REPLACE INTO T " + insert->text, insert->values);
        auto row = db.row(1);
        EXPECT_EQ(row["name"], record["name"]);
        EXPECT_EQ(Json::parse(row["tags"].get<std::string>()), record["tags"]);
        EXPECT_EQ(row["score"], 2.5);
        EXPECT_EQ(row["flag"], 1);
        EXPECT_TRUE(row["note"].is_null());

        // The same key again replaces the row.
        const auto replace = BaseDataProvider::genInsertSQL(Json{{"id", 1}, {"name", "second"}});
        db.run("INSERT OR REPLACE INTO T " + replace->text, replace->values);
        EXPECT_EQ(db.count(), 1);
        EXPECT_EQ(db.row(1)["name"], "second");
        EXPECT_TRUE(db.row(1)["tags"].is_null());

        // An update binds its values before the condition's.
        const auto update = BaseDataProvider::genUpdateSQL(Json{{"tags", {{"k", "v"}}}, {"score", -1}});
        ASSERT_TRUE(update);
        auto values = update->values;
        values.push_back(1);
        db.run("UPDATE T SET " + update->text + " WHERE id = ?", values);
        row = db.row(1);
        EXPECT_EQ(Json::parse(row["tags"].get<std::string>()), (Json{{"k", "v"}}));
        EXPECT_EQ(row["score"], -1);
        EXPECT_EQ(row["name"], "second");
    }
    // The file is encrypted: no plain SQLite header.
    EXPECT_NE(readFile(path).substr(0, 15), "SQLite format 3");
    SqlCipherFile reopened(path);
    EXPECT_EQ(reopened.count(), 1);
}

}  // namespace
