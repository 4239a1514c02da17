#include "Biz/DB/DatabaseUpgraderResource.h"
#include "Biz/Util/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = ko::PropertyList::Json;

std::string upgraderResourceLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(DatabaseUpgraderResourceTest, TheScriptHasTheShapeTheUpdaterReads) {
    const auto script = ko::PropertyList::parse(ko::DatabaseUpgraderResource::text());
    ASSERT_TRUE(script);
    EXPECT_EQ((*script)["latest_version"], "4.5");
    std::vector<std::string> versions;
    for (const auto& entry : (*script)["upgrade"]["versions"]) versions.push_back(entry["to_version"]);
    EXPECT_EQ(versions, (std::vector<std::string>{"2.0", "2.1", "2.2", "2.3", "2.4", "3.5", "3.6", "3.7",
                                                  "3.8", "3.9", "4.0", "4.1", "4.2", "4.3", "4.4", "4.5"}));
}

TEST(DatabaseUpgraderResourceTest, EveryInitialStatementIsRepeatableAndEveryTableIsMade) {
    const auto script = ko::PropertyList::parse(ko::DatabaseUpgraderResource::text());
    ASSERT_TRUE(script);
    const std::string sql = (*script)["initial"]["sql"];
    std::set<std::string> tables;
    std::size_t start = 0;
    int statements = 0;
    while (start < sql.size()) {
        auto end = sql.find(';', start);
        if (end == std::string::npos) end = sql.size();
        auto statement = sql.substr(start, end - start);
        start = end + 1;
        statement.erase(0, statement.find_first_not_of(" \t\r\n"));
        if (statement.empty()) continue;
        ++statements;
        const auto lower = upgraderResourceLower(statement);
        EXPECT_NE(lower.find("if not exists"), std::string::npos) << statement;
        const std::string createTable = "create table if not exists ";
        if (lower.rfind(createTable, 0) == 0) {
            const auto name = statement.substr(createTable.size());
            tables.insert(name.substr(0, name.find_first_of(" (")));
        }
    }
    EXPECT_GT(statements, 20);
    for (const char* table :
         {"KOTableMap", "KoChat", "KoChatMember", "KoChatCard", "KoGroupCard", "KOConversation",
          "KOCharacter", "KOCache", "KOBoxMessage", "KoMergedMsgFile", "AppClass", "KOConfig", "KoLogFileV3",
          "KOCloudFile", "KOCloudFileList", "KOMessage"})
        EXPECT_EQ(tables.count(table), 1u) << table;
}

}  // namespace
