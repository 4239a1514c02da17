#include "Biz/Common/BizHelper.h"

#include "Biz/Common/KoBMUtilConsoleService.h"
#include "Biz/Common/UtilityManager.h"
#include "biz/fakes/FakeBusiness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using ko::BizHelper;
using Console = ko::KoBMUtilConsoleService;

// One conversion: every listed mapping, inputs just outside it, and what they give.
struct Conversion {
    std::string name;
    std::function<long long(long long)> convert;
    std::map<long long, long long> mapping;
    std::vector<long long> outside;
    long long otherwise;
};

const std::vector<Conversion>& conversions() {
    static const std::vector<Conversion> all = {
        {"BizHelper::getCharacterTypeByCharacterType",
         [](long long v) { return BizHelper::getCharacterTypeByCharacterType(int(v)); },
         {{1, 1}, {2, 3}, {3, 4}, {4, 5}, {7, 8}},
         {0, 5, 6, 8, 9, -1},
         0},
        {"BizHelper::getChatTypeByChatCharacterType",
         [](long long v) { return BizHelper::getChatTypeByChatCharacterType(int(v)); },
         {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 9}, {7, 9}, {8, 7}},
         {0, 2, 9, 15, 16},
         0},
        {"BizHelper::getChatTypeByEChatType",
         [](long long v) { return BizHelper::getChatTypeByEChatType(int(v)); },
         {{1, 2}, {2, 3}, {4, 2}, {6, 4}, {7, 7}, {100, 1}},
         {0, 3, 5, 8, 99, 101},
         0},
        {"BizHelper::getEChatTypeByByCharacter",
         [](long long v) { return BizHelper::getEChatTypeByByCharacter(int(v)); },
         {{3, 1}, {4, 2}, {5, 6}, {8, 7}, {12, 8}, {16, 9}},
         {0, 1, 2, 6, 7, 9, 11, 13, 15, 17},
         0},
        {"BizHelper::getCharacterTypeFromEChatType",
         [](long long v) { return BizHelper::getCharacterTypeFromEChatType(int(v)); },
         {{1, 3}, {2, 4}, {6, 5}, {7, 8}, {8, 12}, {9, 16}},
         {0, 3, 4, 5, 10, 100},
         0},
        {"BizHelper::getEChatTypeFromChatType",
         [](long long v) { return BizHelper::getEChatTypeFromChatType(int(v)); },
         {{2, 1}, {3, 2}, {4, 6}, {7, 7}, {8, 100}},
         {0, 1, 5, 6, 9},
         0},
        {"BizHelper::getCloudNoteChatTypeFromChatType",
         [](long long v) { return (long long)BizHelper::getCloudNoteChatTypeFromChatType(int(v)); },
         {{2, 1}, {3, 2}, {4, 3}, {7, 4}},
         {0, 1, 5, 6, 8},
         0},
        {"BizHelper::getChatTypeFromCloudNoteChatType",
         [](long long v) { return BizHelper::getChatTypeFromCloudNoteChatType(std::uint64_t(v)); },
         {{1, 2}, {2, 3}, {3, 4}, {4, 7}},
         {0, 5},
         0},
        {"BizHelper::getMergedTypeFromCharacterType",
         [](long long v) { return (long long)BizHelper::getMergedTypeFromCharacterType(int(v)); },
         {{3, 1}, {4, 2}, {5, 3}, {8, 4}},
         {0, 1, 2, 6, 7, 9},
         0},
        {"BizHelper::getMergedTypeFromChatType",
         [](long long v) { return (long long)BizHelper::getMergedTypeFromChatType(int(v)); },
         {{2, 1}, {3, 2}, {4, 3}, {7, 4}},
         {0, 1, 5, 6, 8},
         0},
        {"BizHelper::getChatTypeFromMergedType",
         [](long long v) { return BizHelper::getChatTypeFromMergedType(std::uint64_t(v)); },
         {{1, 2}, {2, 3}, {3, 4}, {4, 7}},
         {0, 5},
         0},
        {"BizHelper::getEPubSchemeFromPubMsgScheme",
         [](long long v) { return BizHelper::getEPubSchemeFromPubMsgScheme(int(v)); },
         {{3, 1}, {4, 2}},
         {0, 1, 2, 5},
         0},
        {"BizHelper::getPubMsgSchemeFromEPubScheme",
         [](long long v) { return BizHelper::getPubMsgSchemeFromEPubScheme(v); },
         {{1, 3}, {2, 4}},
         {0, 3, -1},
         1},
        {"UtilityManager::getChatTypeByChatCharacterType",
         [](long long v) { return ko::UtilityManager::getChatTypeByChatCharacterType(int(v)); },
         {{1, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 9}, {7, 9}, {8, 7}},
         {0, 9, 15},
         0},
        {"UtilityManager::getCharacterTypeByCharacterType",
         [](long long v) { return ko::UtilityManager::getCharacterTypeByCharacterType(int(v)); },
         {{1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {6, 0}, {7, 8}},
         {0, 8, 9},
         0},
        {"Console::getCharacterTypeByCharacterType",
         [](long long v) { return Console::getCharacterTypeByCharacterType(int(v)); },
         {{1, 1}, {2, 3}, {3, 4}, {4, 5}, {7, 8}},
         {0, 5, 8},
         0},
        {"Console::getChatTypeByChatCharacterType",
         [](long long v) { return Console::getChatTypeByChatCharacterType(int(v)); },
         {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 9}, {7, 9}, {8, 7}, {15, 10}},
         {0, 2, 9, 14, 16},
         0},
        {"Console::getChatTypeByEChatType",
         [](long long v) { return Console::getChatTypeByEChatType(int(v)); },
         {{1, 2}, {2, 3}, {4, 2}, {6, 4}, {7, 7}, {100, 1}},
         {0, 3, 101},
         0},
        {"Console::getEChatTypeByKOBMChatType",
         [](long long v) { return Console::getEChatTypeByKOBMChatType(int(v)); },
         {{1, 100}, {2, 1}, {3, 2}, {4, 6}, {7, 7}},
         {0, 5, 6, 8, 9},
         0},
        {"Console::getQRCodeTypeByCharacterType",
         [](long long v) { return Console::getQRCodeTypeByCharacterType(int(v)); },
         {{2, 1}, {3, 1}, {4, 2}, {8, 4}},
         {0, 1, 5, 7, 9},
         -1},
    };
    return all;
}

TEST(BizHelperTest, EveryConversionMapsItsTableAndNothingElse) {
    for (const auto& conversion : conversions()) {
        for (const auto& [from, to] : conversion.mapping)
            EXPECT_EQ(conversion.convert(from), to) << conversion.name << "(" << from << ")";
        for (const auto from : conversion.outside)
            EXPECT_EQ(conversion.convert(from), conversion.otherwise)
                << conversion.name << "(" << from << ")";
    }
}

TEST(BizHelperTest, CharacterObjectConversionsReadTheCharactersType) {
    const std::map<int, std::pair<int, int>> expected = {
        // type: {getEChatTypeByByCharacter, getSyncEChatTypeByByCharacter}
        {3, {1, 1}},  {4, {2, 2}},  {5, {6, 6}}, {8, {7, 7}},
        {12, {8, 0}}, {16, {9, 0}}, {1, {0, 0}}, {9, {0, 0}},
    };
    for (const auto& [type, answers] : expected) {
        const auto character = kotest::character(5, type);
        EXPECT_EQ(Console::getEChatTypeByByCharacter(character), answers.first) << type;
        EXPECT_EQ(Console::getSyncEChatTypeByByCharacter(character), answers.second) << type;
    }
    EXPECT_EQ(Console::getEChatTypeByByCharacter(nullptr), 0);
    EXPECT_EQ(Console::getSyncEChatTypeByByCharacter(nullptr), 0);
}

class FakeMessage : public ko::IKoBMMessage {
public:
    std::int32_t chatType() const override { return m_chatType; }
    std::shared_ptr<ko::IKoBMBaseCharacter> addresser() const override { return m_sender; }
    std::shared_ptr<ko::IKoBMBaseCharacter> addressee() const override { return m_addressee; }
    std::string senderName() const override { return "carried name"; }
    std::int32_t m_chatType = 2;
    std::shared_ptr<kotest::FakeCharacter> m_sender;
    std::shared_ptr<kotest::FakeCharacter> m_addressee;
};

TEST(BizHelperTest, SenderNamesUseTheGroupNameInGroupChats) {
    auto message = std::make_shared<FakeMessage>();
    message->m_sender = kotest::character(7, 3, "Ann Lee");
    message->m_sender->m_groupNames[900] = "Ann (ops)";
    message->m_addressee = kotest::character(900, 4, "Ops");
    for (const int chatType : {3, 4}) {
        message->m_chatType = chatType;
        EXPECT_EQ(BizHelper::getSenderDisplayName(message), "Ann (ops)");
    }
    message->m_chatType = 2;
    EXPECT_EQ(BizHelper::getSenderDisplayName(message), "Ann Lee");
    EXPECT_EQ(BizHelper::getSenderAccount(message), "Ann Lee");
    message->m_sender->m_userName = "ann.lee";
    EXPECT_EQ(BizHelper::getSenderAccount(message), "ann.lee");

    message->m_sender = kotest::character(8, 3, "");
    EXPECT_EQ(BizHelper::getSenderDisplayName(message), "");
    message->m_sender = nullptr;
    EXPECT_EQ(BizHelper::getSenderDisplayName(message), "");
    EXPECT_EQ(BizHelper::getSenderAccount(nullptr), "");
}

}  // namespace
