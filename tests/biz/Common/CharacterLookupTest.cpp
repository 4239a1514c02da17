// The character lookups of the utility console and of the utility manager,
// over fake managers registered under the real class names.
#include "Biz/Common/KoBMUtilConsoleService.h"
#include "Biz/Common/UtilityManager.h"

#include "Biz/Facade/KoBMContext.h"
#include "Biz/interfaces/IKoBMEmontionManager.h"
#include "biz/fakes/FakeBusiness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kotest::FakeRegistry;

struct SignedIn : FakeRegistry {
    SignedIn() {
        server()->m_user = kotest::character(42, 3, "Me");
        accounts()->m_accounts[55] = kotest::character(55, 8, "News");
        persons()->m_robots[66] = true;
    }
    std::shared_ptr<ko::IKoBMBaseCharacter> user() const { return server()->m_user; }
    std::shared_ptr<ko::IKoBMBaseCharacter> system() const { return server()->m_system; }
};

// What a lookup answered, as "type:uid:name" (or "none").
std::string describe(const std::shared_ptr<ko::IKoBMBaseCharacter>& character) {
    if (!character) return "none";
    return std::to_string(character->type()) + ":" + std::to_string(character->uid()) + ":" +
           character->displayName();
}

TEST(KoBMUtilConsoleServiceTest, LookupRulesInTheirOrder) {
    SignedIn registry;
    ko::KoBMUtilConsoleService console(registry.imp);
    EXPECT_EQ(console.userId(), 42);
    struct Case {
        std::int64_t uid;
        std::int32_t chatType;
        bool isFrom;
        bool quick;
        std::string expected;
    };
    const Case cases[] = {
        {0, 2, false, true, "none"},
        {0, 1, false, true, "1:10000:System"},
        {900, 3, false, true, "4:900:group"},
        {900, 4, false, true, "4:900:group"},
        {900, 3, true, true, "3:900:message person"},  // the sender of a group message is a person
        {55, 7, false, true, "8:55:News"},
        {56, 7, false, true, "none"},  // the manager answers an error
        {42, 7, false, true, "3:42:Me"},
        {42, 2, false, true, "3:42:Me"},
        {42, 3, true, true, "3:42:Me"},
        {42, 3, false, true, "4:42:group"},
        {-1, 2, false, true, "1:10000:System"},
        {77, 1, false, true, "1:10000:System"},
        {77, 2, false, true, "3:77:message person"},
        {77, 2, false, false, "3:77:person"},
        {66, 2, false, true, "none"},  // a robot in quick mode
        {66, 2, false, false, "3:66:person"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(console.getCharacterById(c.uid, c.chatType, c.isFrom, c.quick)), c.expected)
            << c.uid << "/" << c.chatType << "/" << c.isFrom << "/" << c.quick;
    EXPECT_EQ(describe(console.getCharacterById(77, 2, false)), "3:77:message person");
}

TEST(KoBMUtilConsoleServiceTest, AFailingManagerIsLoggedAndAnswersNone) {
    SignedIn registry;
    registry.persons()->m_throwOn = 13;
    ko::KoBMUtilConsoleService console(registry.imp);
    kotest::LogCapture capture;
    EXPECT_EQ(console.getCharacterById(13, 2, false, false), nullptr);
    EXPECT_TRUE(capture.waitForErrors("person store failed"));
}

TEST(KoBMUtilConsoleServiceTest, AnUnansweredPublicAccountIsNoneAfterTheWaitWithAWarning) {
    SignedIn registry;
    registry.accounts()->m_silent = true;
    ko::KoBMUtilConsoleService console(registry.imp);
    EXPECT_EQ(console.publicAccountWaitTimeout(), 15s);
    console.setPublicAccountWaitTimeout(20ms);
    kotest::LogCapture capture;
    EXPECT_EQ(console.getCharacterById(55, 7, false), nullptr);
    bool warned = false;
    for (const auto& line : capture.lines())
        warned |= line.level == ko::PlatformLog::kWarning &&
                  line.message.find("public account 55") != std::string::npos;
    EXPECT_TRUE(warned);
    // The answer that comes too late lands nowhere.
    registry.accounts()->m_pending(kotest::character(55, 8), ko::Error{});
}

TEST(KoBMUtilConsoleServiceTest, AnAnswerFromAnotherThreadEndsTheWait) {
    SignedIn registry;
    registry.accounts()->m_silent = true;
    ko::KoBMUtilConsoleService console(registry.imp);
    std::thread answerer([&] {
        while (registry.accounts()->m_requests == 0) std::this_thread::yield();
        registry.accounts()->m_pending(kotest::character(55, 8, "Late news"), ko::Error{});
    });
    EXPECT_EQ(describe(console.getCharacterById(55, 7, false)), "8:55:Late news");
    answerer.join();
}

TEST(KoBMUtilConsoleServiceTest, WithNobodySignedInIdZeroIsNotTheUser) {
    FakeRegistry registry;
    ko::KoBMUtilConsoleService console(registry.imp);
    EXPECT_EQ(console.userId(), 0);
    EXPECT_EQ(describe(console.getCharacterById(0, 1, false)), "1:10000:System");
    EXPECT_EQ(console.context(), nullptr);
}

class FakeEmotions : public ko::IKoBMEmontionManager {
public:
    std::optional<Json> emotionListWithType(std::int32_t type) override {
        if (type < 1 || type > 5) return std::nullopt;
        return Json::array({"set " + std::to_string(type)});
    }
    Json getAllEmotionListForFE() override { return Json::array({"all"}); }
    std::optional<Json> getFaceIconWithId(const std::string& emotionId, const std::string& name) override {
        if (emotionId.empty() && name.empty()) return std::nullopt;
        return Json{{"id", emotionId}, {"name", name}};
    }
    std::optional<Json> replaceEomjiAndhref(const std::string& text) override {
        if (text.empty()) return std::nullopt;
        return Json::array({text});
    }
};

TEST(KoBMUtilConsoleServiceTest, EmotionCallsGoToTheContextsEmotionManager) {
    SignedIn registry;
    ko::KoBMUtilConsoleService console(registry.imp);
    EXPECT_EQ(console.getAllEmotionListForFE(), std::nullopt);  // no context before login
    EXPECT_EQ(console.emotionListWithType(1), std::nullopt);

    const auto context = ko::KoBMContext::create(registry.server()->m_user, nullptr, registry.imp);
    context->setEmontionManager(std::make_shared<FakeEmotions>());
    registry.server()->m_context = context;
    EXPECT_EQ(console.context(), context);
    EXPECT_EQ(console.emotionListWithType(2), ko::IKoBMEmontionManager::Json::array({"set 2"}));
    EXPECT_EQ(console.emotionListWithType(6), std::nullopt);
    EXPECT_EQ(console.getAllEmotionListForFE(), ko::IKoBMEmontionManager::Json::array({"all"}));
    EXPECT_EQ(console.getFaceIconWithId("12", "/smile"),
              (ko::IKoBMEmontionManager::Json{{"id", "12"}, {"name", "/smile"}}));
    EXPECT_EQ(console.replaceEomjiAndhref(""), std::nullopt);
    EXPECT_EQ(console.replaceEomjiAndhref("hi"), ko::IKoBMEmontionManager::Json::array({"hi"}));
}

TEST(UtilityManagerTest, LookupRulesInTheirOrder) {
    SignedIn registry;
    const auto utility = std::make_shared<ko::UtilityManager>(registry.imp);
    struct Case {
        std::int64_t uid;
        std::int32_t chatType;
        std::string expected;
    };
    const Case cases[] = {
        {0, 2, "none"},
        {0, 1, "1:10000:System"},
        {900, 3, "4:900:group"},
        {42, 3, "4:42:group"},
        {42, 2, "3:42:Me"},
        {42, 7, "3:42:Me"},
        {-1, 2, "1:10000:System"},
        {77, 1, "1:10000:System"},
        {55, 7, "8:55:News"},
        {56, 7, "none"},
        {5, 9, "6:9:Message box"},
        {77, 2, "3:77:person"},
        {66, 2, "3:66:person"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(utility->getCharacterById(c.uid, c.chatType)), c.expected)
            << c.uid << "/" << c.chatType;
}

TEST(UtilityManagerTest, CachedLookupsAskOnlyTheCaches) {
    SignedIn registry;
    registry.persons()->m_cached[77] = kotest::character(77, 3, "cached person");
    registry.chats()->m_cached[900] = kotest::character(900, 4, "cached group");
    const auto utility = std::make_shared<ko::UtilityManager>(registry.imp);
    EXPECT_EQ(describe(utility->getCacheCharacterById(1, 1)), "1:10000:System");
    EXPECT_EQ(describe(utility->getCacheCharacterById(77, 2)), "3:77:cached person");
    EXPECT_EQ(describe(utility->getCacheCharacterById(78, 2)), "none");
    EXPECT_EQ(describe(utility->getCacheCharacterById(900, 3)), "4:900:cached group");
    EXPECT_EQ(describe(utility->getCacheCharacterById(900, 4)), "4:900:cached group");
    EXPECT_EQ(describe(utility->getCacheCharacterById(55, 7)), "8:55:News");
    EXPECT_EQ(describe(utility->getCacheCharacterById(5, 9)), "none");
    EXPECT_EQ(registry.accounts()->m_requests, 0);
}

TEST(UtilityManagerTest, AnUnansweredPublicAccountIsNoneAfterTheWait) {
    SignedIn registry;
    registry.accounts()->m_silent = true;
    const auto utility = std::make_shared<ko::UtilityManager>(registry.imp);
    utility->setPublicAccountWaitTimeout(10ms);
    EXPECT_EQ(utility->getCharacterById(55, 7), nullptr);
}

}  // namespace
