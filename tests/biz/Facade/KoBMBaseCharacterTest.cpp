// The character base: head-picture ids, the portrait look-up and its
// downloads over a fake picture store, names, robots and the two small
// characters.
#include "Biz/Facade/KoBMBaseCharacter.h"

#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKoBMMessageService.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "biz/fakes/FakeBusiness.h"
#include "biz/fakes/FakeHeadPictureStore.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Json = nlohmann::ordered_json;

struct CharacterTestResult {
    int calls = 0;
    std::optional<std::string> image;
    ko::Error error;
};

class KoBMBaseCharacterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto heads = kotest::dataRoot() / "character-test" /
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() / "heads";
        std::filesystem::remove_all(heads);
        store = std::make_shared<kotest::FakeHeadPictureStore>(heads);
        ko::setHeadPictureStore(store);
    }
    void TearDown() override { ko::setHeadPictureStore(nullptr); }

    std::shared_ptr<ko::KoBMBaseCharacter> make(std::int64_t uid, std::int32_t type,
                                                const std::string& headPic) {
        auto character = std::make_shared<ko::KoBMBaseCharacter>(registry.imp);
        character->setUid(uid);
        character->setType(type);
        character->setHeadPic(headPic);
        return character;
    }
    static void drain(const std::shared_ptr<ko::KoBMBaseCharacter>& character) {
        character->queue()->sync([] {});
    }
    // Asks for the portrait picture and records what the completion got.
    static std::shared_ptr<CharacterTestResult> ask(const std::shared_ptr<ko::KoBMBaseCharacter>& character) {
        auto result = std::make_shared<CharacterTestResult>();
        character->getPoraitImageWithBlock(
            [result](const std::optional<std::string>& image, const ko::Error& error) {
                ++result->calls;
                result->image = image;
                result->error = error;
            });
        return result;
    }
    static int linesContaining(const kotest::LogCapture& log, const std::string& text) {
        int count = 0;
        for (const auto& line : log.lines()) count += line.message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    kotest::FakeRegistry registry;
    std::shared_ptr<kotest::FakeHeadPictureStore> store;
};

TEST_F(KoBMBaseCharacterTest, HeadPicKeepsThePartBeforeTheFirstSemicolon) {
    auto character = make(1, 3, "");
    struct Case {
        std::optional<std::string> given;
        std::string stored;
    };
    const Case cases[] = {
        {"abc;def;x", "abc"}, {"abc", "abc"}, {";tail", ""}, {"pic", "pic"}, {std::nullopt, ""}};
    for (const auto& c : cases) {
        character->setHeadPic(c.given);
        EXPECT_EQ(character->headPic(), c.stored) << c.given.value_or("<none>");
    }
    EXPECT_EQ(ko::KoBMBaseCharacter::correctImageName("a;b"), "a");
    EXPECT_EQ(ko::KoBMBaseCharacter::correctImageName("whole"), "whole");
}

TEST_F(KoBMBaseCharacterTest, EmptyHeadPicCompletesOnceWithItsError) {
    auto character = make(5, 3, "");
    const auto result = ask(character);
    EXPECT_EQ(result->calls, 1);
    EXPECT_FALSE(result->image);
    EXPECT_EQ(result->error.domain, ko::KoBMBaseCharacter::kEmptyHeadPicDomain);
    EXPECT_EQ(result->error.code, -1);
    EXPECT_FALSE(character->getPortraitImagePath());
    EXPECT_EQ(store->downloads(), 0);
}

TEST_F(KoBMBaseCharacterTest, PresentFileCompletesAtOnceWithoutDownload) {
    store->putFile("face1", "jpeg bytes");
    auto character = make(5, 3, "face1;extra");
    const auto result = ask(character);
    EXPECT_EQ(result->calls, 1);
    EXPECT_EQ(result->image, "jpeg bytes");
    EXPECT_FALSE(result->error);
    EXPECT_EQ(character->innerPortraitImage(), "face1");
    EXPECT_EQ(character->portraitImage(), "face1");
    EXPECT_EQ(character->getPortraitImageData(), "jpeg bytes");
    EXPECT_EQ(store->downloads(), 0);
}

TEST_F(KoBMBaseCharacterTest, HttpPortraitIsKeyedByTheMd5OfItsUrlAndAnnouncedOnce) {
    auto account = make(700, 8, "oldkey");
    const std::string url = "https://pics.example/account/700.png";
    account->setPic_url(url);
    int changes = 0;
    std::string announced;
    account->addObserver(ko::KoBMBaseCharacter::kPortraitImageKey,
                         [&](ko::KvoSubject&, const ko::KvoChange& change) {
                             ++changes;
                             announced = std::any_cast<std::string>(change.newValue);
                         });
    EXPECT_EQ(account->portraitImage(), "");  // under way
    ASSERT_EQ(store->pendingCount(), 1u);
    store->finishNext("png bytes");
    drain(account);
    const std::string md5 = *ko::StringHelper::MD5(url);
    EXPECT_EQ(md5.size(), 32u);
    EXPECT_EQ(account->innerPortraitImage(), md5);
    EXPECT_NE(account->innerPortraitImage(), account->headPic());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced, md5);
    EXPECT_EQ(registry.accounts()->m_portraitUpdates, std::vector<std::int64_t>{700});
}

TEST_F(KoBMBaseCharacterTest, BuiltInAppPictureNeverDownloads) {
    kotest::LogCapture log;
    auto robot = make(4100000001, 16, "robotpic");
    robot->setPic_url("./todo_appcenter.png");
    EXPECT_EQ(robot->portraitImage(), "robotpic");
    const auto result = ask(robot);
    EXPECT_EQ(result->calls, 1);
    EXPECT_EQ(result->image, "built-in picture");
    EXPECT_FALSE(result->error);
    EXPECT_EQ(store->downloads(), 0);
    EXPECT_EQ(
        linesContaining(log, "Stop download head, for self.pic_url = /todo_appcenter.png: headPic=robotpic"),
        2);
}

TEST_F(KoBMBaseCharacterTest, DeletedFileIsErasedAndFetchedAgain) {
    kotest::LogCapture log;
    store->putFile("p42", "first");
    auto person = make(42, 3, "p42");
    EXPECT_EQ(person->portraitImage(), "p42");
    std::filesystem::remove(store->heads() / "p42");
    EXPECT_EQ(person->portraitImage(), "");
    EXPECT_EQ(linesContaining(log, "Erase the existed self.innerPortraitImage"), 1);
    ASSERT_EQ(store->pendingCount(), 1u);
    store->finishNext("second");
    drain(person);
    EXPECT_EQ(person->innerPortraitImage(), "p42");
    EXPECT_EQ(person->getPortraitImageData(), "second");
    EXPECT_EQ(registry.persons()->m_portraitUpdates, std::vector<std::int64_t>{42});
}

TEST_F(KoBMBaseCharacterTest, GroupChatDownloadTellsTheGroupManager) {
    auto group = make(900, 4, "g900");
    const auto result = ask(group);
    store->finishNext("group picture");
    drain(group);
    EXPECT_EQ(result->calls, 1);
    EXPECT_EQ(result->image, "group picture");
    EXPECT_EQ(registry.chats()->m_portraitUpdates, std::vector<std::int64_t>{900});
}

TEST_F(KoBMBaseCharacterTest, FailedDownloadIsLoggedAndCompletesWithItsError) {
    kotest::LogCapture log;
    auto person = make(43, 3, "missing");
    const auto result = ask(person);
    store->finishNext("", ko::Error("image server", 404));
    drain(person);
    EXPECT_EQ(result->calls, 1);
    EXPECT_FALSE(result->image);
    EXPECT_EQ(result->error, ko::Error("image server", 404));
    EXPECT_EQ(linesContaining(log, "Faile to download head: uid=43 headPic=missing"), 1);
    EXPECT_EQ(person->innerPortraitImage(), "");
}

TEST_F(KoBMBaseCharacterTest, PersonWithoutHeadPicGetsNothing) {
    kotest::LogCapture log;
    auto person = make(44, 3, "");
    EXPECT_EQ(person->portraitImage(), "");
    EXPECT_EQ(linesContaining(log, "Faile to download head: uid=44"), 1);
}

TEST_F(KoBMBaseCharacterTest, CharacterGoneBeforeTheDownloadEndsGetsNothing) {
    auto person = make(45, 3, "late");
    const auto result = ask(person);
    const std::weak_ptr<ko::KoBMBaseCharacter> weak = person;
    person.reset();
    EXPECT_TRUE(weak.expired());
    store->finishNext("too late");
    EXPECT_EQ(result->calls, 0);
    EXPECT_TRUE(registry.persons()->m_portraitUpdates.empty());
}

TEST_F(KoBMBaseCharacterTest, UnsafePortraitIdsNeverReachAPath) {
    kotest::LogCapture log;
    const std::string ids[] = {".", "..", "../../etc/passwd", "a/b", "a\\b", std::string("a\0b", 3), "/abs"};
    for (const auto& id : ids) {
        auto person = make(46, 3, id);
        EXPECT_FALSE(person->getPortraitImagePath());
        EXPECT_EQ(person->portraitImage(), "");
        const auto result = ask(person);
        EXPECT_EQ(result->calls, 1);
        EXPECT_FALSE(result->image);
        EXPECT_EQ(result->error.code, -1);
    }
    EXPECT_TRUE(store->pathRequests().empty());
    EXPECT_EQ(store->downloads(), 0);
    EXPECT_GE(linesContaining(log, "Refuse a portrait id"), 7 * 3);
}

TEST_F(KoBMBaseCharacterTest, RobotRangeIsAskedOfThePublicAccountManager) {
    const std::pair<std::int64_t, bool> cases[] = {{4100000000LL, true},
                                                   {4109999999LL, true},
                                                   {4099999999LL, false},
                                                   {4110000000LL, false},
                                                   {42, false}};
    for (const auto& [uid, robot] : cases) EXPECT_EQ(make(uid, 16, "")->isRobot(), robot) << uid;
}

TEST_F(KoBMBaseCharacterTest, NamesChatObjectsAndDescription) {
    auto character = make(77, 3, "");
    character->setDisplayName("Ann");
    EXPECT_EQ(character->groupDisplayName(5, "Card name"), "Ann");
    EXPECT_EQ(character->groupDisplayName(5), "Ann");
    EXPECT_EQ(character->publicDisplayName(), "Ann");
    EXPECT_EQ(character->description(), R"({"chatID":77,"charactType":3,"name":"Ann"})");

    registry.server()->m_messageService = std::make_shared<kotest::FakeMessageService>();
    const auto first = character->openChatContext();
    const auto second = character->openChatContext();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->chatCharacter(), character);
    const auto history = character->chatHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->chatCharacter(), character);

    auto copy = character->copy();
    auto copied = std::dynamic_pointer_cast<ko::KoBMBaseCharacter>(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->uid(), 0);
}

TEST_F(KoBMBaseCharacterTest, FieldsByNameIgnoreUnknownKeysAndWrongKinds) {
    auto character = make(0, 0, "");
    character->setValuesForKeys(Json{{"uid", 4100000005LL},
                                     {"type", 16},
                                     {"relation", 2},
                                     {"zantoer_info", 4000000000LL},
                                     {"headPic", "abc;def"},
                                     {"displayName", "Bot"},
                                     {"friendlyLevel", "not a number"},
                                     {"ID", "forged"},
                                     {"unknown", 1}});
    EXPECT_EQ(character->uid(), 4100000005LL);
    EXPECT_EQ(character->type(), 16);
    EXPECT_EQ(character->relation(), 2);
    EXPECT_EQ(character->zantoer_info(), 4000000000u);
    EXPECT_EQ(character->headPic(), "abc");
    EXPECT_EQ(character->displayName(), "Bot");
    EXPECT_EQ(character->friendlyLevel(), 0);
    EXPECT_EQ(character->ID(), "");
    EXPECT_TRUE(character->valueForKey("unknown").is_null());
    EXPECT_EQ(character->valueForKey("headPic"), "abc");
    EXPECT_EQ(character->valueForKey("uid"), 4100000005LL);
}

struct KoBMBaseCharacterTestStrings : ko::ILocalizedStrings {
    std::string localizedString(const std::string& key) const override { return "[" + key + "]"; }
};

TEST_F(KoBMBaseCharacterTest, SystemAndWebParticipant) {
    ko::KoBMSystem system(registry.imp);
    EXPECT_EQ(system.type(), 1);
    EXPECT_EQ(system.teamId(), 0);
    EXPECT_EQ(system.displayName(), "");

    ko::KoBMWebIMModel web(std::make_shared<KoBMBaseCharacterTestStrings>());
    EXPECT_EQ(web.type(), 17);
    EXPECT_EQ(web.plat(), "webim");
    EXPECT_EQ(web.displayName(), "[VIDEO_WEB_JOIN]");
    EXPECT_FALSE(web.queue());
    web.setWebimName("guest-7");
    EXPECT_EQ(web.displayName(), "guest-7");
}

}  // namespace
