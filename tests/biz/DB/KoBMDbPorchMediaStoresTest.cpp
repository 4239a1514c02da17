// The media info cache and the notify box on real keyed files under the test
// data root.
#include "Biz/DB/KoBMDbPorchBox.h"
#include "Biz/DB/KoBMDbPorchCache.h"
#include "biz/DB/KoBMDbPorchMessageTestKit.h"
#include "biz/DB/KoBMDbPorchStoreTestUser.h"
#include "biz/fakes/FakeBusiness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ko::KoBMDbPorchBox;
using ko::KoBMDbPorchCache;
using kotest::MessageDAOTestDatabase;
using Json = KoBMDbPorchCache::Json;

// Counts every write that reaches the cache table.
void mediaStoresCountCacheWrites(MessageDAOTestDatabase& file) {
    file.exec("create table mediaWrites (n integer)");
    file.exec(
        "create trigger mediaUpdates after update on KOCache begin insert into mediaWrites values (1); end");
    file.exec(
        "create trigger mediaInserts after insert on KOCache begin insert into mediaWrites values (1); end");
}

// Replaces the logical table by forcing code 11 on its current physical one
// and running one failing call; later calls go to the fresh table.
template <class Call>
void mediaStoresCorrupt(MessageDAOTestDatabase& file, const std::string& logical, Call&& failingCall) {
    const auto old = file.porch->getTableName(logical);
    ko::KoSqlDatabase::forceErrorForTableForTesting(old, 11);
    file.clock->advance(std::chrono::milliseconds(5));
    failingCall();
    ASSERT_NE(file.porch->getTableName(logical), old) << "code 11 replaces " << logical;
}

TEST(KoBMDbPorchCacheTest, VoiceUnreadFlagDefaultsToTrueAndReadsBackWhatWasSet) {
    MessageDAOTestDatabase file("cache-unread.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    EXPECT_TRUE(cache.isVoiceUnread("never-stored"));
    EXPECT_FALSE(cache.getVoiceInfo("never-stored"));
    cache.setVoiceUnRead("v1", false);
    EXPECT_FALSE(cache.isVoiceUnread("v1"));
    cache.setVoiceUnRead("v1", true);
    EXPECT_TRUE(cache.isVoiceUnread("v1"));
    EXPECT_EQ(file.rowCount("KOCache"), 1);
}

TEST(KoBMDbPorchCacheTest, WordsAndUnreadFlagKeepEachOtherInEitherOrder) {
    MessageDAOTestDatabase file("cache-merge.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    cache.setVoiceUnRead("a", false);
    cache.setVoiceWords("hello there", "fid-a", "a");
    EXPECT_EQ(cache.getVoiceInfo("a"),
              Json({{"isUnread", false}, {"words", "hello there"}, {"fileId", "a"}, {"fid", "fid-a"}}));

    cache.setVoiceWords("o'clock; drop table KOCache", "fid-b", "b");
    cache.setVoiceUnRead("b", false);
    const auto b = cache.getVoiceInfo("b");
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)["words"], "o'clock; drop table KOCache");
    EXPECT_EQ((*b)["fid"], "fid-b");
    EXPECT_EQ((*b)["fileId"], "b");
    EXPECT_EQ((*b)["isUnread"], false);
}

TEST(KoBMDbPorchCacheTest, StoredWordsAnswerWithCode200WhileTheStoredObjectNeverHoldsIt) {
    MessageDAOTestDatabase file("cache-words.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    const auto answer = [&](const std::string& id) {
        int calls = 0;
        std::optional<Json> got;
        ko::Error error = kotest::untouchedError();
        cache.getVoiceWordsByfileId(id, [&](const std::optional<Json>& map, const ko::Error& e) {
            ++calls;
            got = map;
            error = e;
        });
        EXPECT_EQ(calls, 1) << "called back once, before returning";
        EXPECT_FALSE(error) << error.describe();
        return got;
    };
    EXPECT_FALSE(answer("none"));
    cache.setVoiceUnRead("w", false);
    EXPECT_FALSE(answer("w")) << "an object with only isUnread answers none";
    cache.setVoiceWords("text", "f2", "w");
    const auto got = answer("w");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["code"], "200");
    EXPECT_EQ((*got)["words"], "text");
    EXPECT_EQ((*got)["isUnread"], false);
    EXPECT_FALSE(cache.getVoiceInfo("w")->contains("code"));
    EXPECT_EQ(file.query("select CacheValue from KOCache")[0]["CacheValue"].get<std::string>().find("code"),
              std::string::npos);
}

TEST(KoBMDbPorchCacheTest, VoiceWordsCompleteWithThePoolErrorWhenNoConnectionCanBeHad) {
    MessageDAOTestDatabase file("cache-noconn.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    cache.setVoiceWords("text", "f", "w");
    file.pool->destroy();
    int calls = 0;
    ko::Error error;
    cache.getVoiceWordsByfileId("w", [&](const std::optional<Json>& map, const ko::Error& e) {
        ++calls;
        EXPECT_FALSE(map);
        error = e;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error) << "the pool's error reaches the caller";
    EXPECT_TRUE(cache.isVoiceUnread("w")) << "no connection reads as unread";
}

TEST(KoBMDbPorchCacheTest, VideoReasonInsertsOnceSkipsTheSameReasonAndUpdatesAnother) {
    MessageDAOTestDatabase file("cache-video.sqlite");
    mediaStoresCountCacheWrites(file);
    KoBMDbPorchCache cache(*file.porch);
    cache.setVideoInfo("77", 2);
    EXPECT_EQ(cache.getVideoInfo("77"), Json({{"cannotdownreason", 2}}));
    EXPECT_EQ(file.rowCount("mediaWrites"), 1);
    cache.setVideoInfo("77", 2);
    EXPECT_EQ(file.rowCount("mediaWrites"), 1) << "the same reason writes nothing";
    cache.setVideoInfo("77", 1);
    EXPECT_EQ(file.rowCount("mediaWrites"), 2);
    EXPECT_EQ(cache.getVideoInfo("77"), Json({{"cannotdownreason", 1}}));
    // The same key in the voice namespace is another row.
    EXPECT_FALSE(cache.getVoiceInfo("77"));
    cache.setVoiceUnRead("77", false);
    EXPECT_EQ(cache.getVideoInfo("77"), Json({{"cannotdownreason", 1}}));
    EXPECT_EQ(file.rowCount("KOCache"), 2);
}

TEST(KoBMDbPorchCacheTest, AStoredValueThatIsNoJsonObjectReadsAsMissingAndIsOverwrittenOnWrite) {
    MessageDAOTestDatabase file("cache-bad.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    for (const std::string bad : {"{not json", "[1,2]", "7"}) {
        file.exec("insert or replace into KOCache (CacheNameId,CacheKey,CacheValue) values (100,'bad',?)",
                  {bad});
        EXPECT_FALSE(cache.getVoiceInfo("bad")) << bad;
        EXPECT_TRUE(cache.isVoiceUnread("bad")) << bad;
        cache.setVoiceUnRead("bad", false);
        EXPECT_FALSE(cache.isVoiceUnread("bad")) << bad;
        EXPECT_EQ(file.rowCount("KOCache"), 1);
    }
}

TEST(KoBMDbPorchCacheTest, ACorruptTableIsReplacedAndEveryKeyReadsMissingUntilWritten) {
    MessageDAOTestDatabase file("cache-corrupt.sqlite");
    KoBMDbPorchCache cache(*file.porch);
    cache.setVoiceUnRead("v", false);
    cache.setVideoInfo("k", 3);
    mediaStoresCorrupt(file, "KOCache", [&] { EXPECT_TRUE(cache.isVoiceUnread("v")); });
    EXPECT_TRUE(cache.isVoiceUnread("v"));
    EXPECT_FALSE(cache.getVideoInfo("k"));
    cache.setVideoInfo("k", 3);
    EXPECT_EQ(cache.getVideoInfo("k"), Json({{"cannotdownreason", 3}}));
}

// A system message as the notify box receives it.
class MediaStoresBoxMessage : public kotest::FakeSysMessage {
public:
    MediaStoresBoxMessage(std::string uuid, std::int32_t chatType, double sendTime)
        : FakeSysMessage(9000), m_uuid(std::move(uuid)), m_chatType(chatType), m_sendTime(sendTime) {}
    std::int32_t chatType() const override { return m_chatType; }
    std::shared_ptr<ko::IKoBMBaseCharacter> addresser() const override { return kotest::character(-5, 3); }
    std::string uuid() const override { return m_uuid; }
    double sendTime() const override { return m_sendTime; }
    std::string systemComment() const override { return comment; }
    std::optional<Json> systemParamDict() const override { return param; }
    std::uint32_t systemType() const override { return 0xFFFFFFF0u; }
    std::int32_t boxStatus() const override { return status; }

    std::string comment = "let me in";
    std::optional<Json> param = Json({{"gid", 12}});
    std::int32_t status = 1;

private:
    std::string m_uuid;
    std::int32_t m_chatType;
    double m_sendTime;
};

TEST(KoBMDbPorchBoxTest, SavedEntriesReadBackAndListNewestFirstWithALimit) {
    MessageDAOTestDatabase file("box-list.sqlite");
    KoBMDbPorchBox box(*file.porch);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("u" + std::to_string(i), 9, 100.5 + i)));
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("other", 1, 500)));

    const auto one = box.queryBoxMessageById("u1");
    ASSERT_TRUE(one);
    ko::KoBoxMessage expected{"u1", 9, 9000, 101.5, -5, "let me in", Json({{"gid", 12}}), 0xFFFFFFF0u, 1, 0};
    EXPECT_EQ(*one, expected);

    const auto all = box.queryBoxMessageChatType(9);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].uuid, "u" + std::to_string(3 - i));
    const auto two = box.queryBoxMessageChatType(9, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].uuid, "u3");
    EXPECT_EQ(two[1].uuid, "u2");
    EXPECT_EQ(box.queryBoxMessageChatType(9, -1).size(), 4u);
}

TEST(KoBMDbPorchBoxTest, Status500HidesAnEntryFromListsAndCountsButNotFromItsUuid) {
    MessageDAOTestDatabase file("box-hidden.sqlite");
    KoBMDbPorchBox box(*file.porch);
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("a", 9, 1)));
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("b", 9, 2)));
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 2);
    EXPECT_TRUE(box.updateMessageStatus("a", 500));
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 1);
    const auto listed = box.queryBoxMessageChatType(9);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].uuid, "b");
    EXPECT_EQ(box.queryBoxMessageById("a")->boxStatus, 500);
}

TEST(KoBMDbPorchBoxTest, ReadMarksAndDeletionTouchOneChatTypeAndASaveMarksUnreadAgain) {
    MessageDAOTestDatabase file("box-marks.sqlite");
    KoBMDbPorchBox box(*file.porch);
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("n1", 9, 1)));
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("n2", 9, 2)));
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("g1", 3, 3)));
    EXPECT_TRUE(box.setBoxMessageReadByChatType(9));
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 0);
    EXPECT_EQ(box.queryBoxMessageUnreadCount(3), 1);
    EXPECT_EQ(box.queryBoxMessageById("n1")->readStatus, 1);

    MediaStoresBoxMessage again("n1", 9, 7);
    again.comment = "second";
    ASSERT_TRUE(box.saveBoxMessage(again));
    const auto n1 = box.queryBoxMessageById("n1");
    EXPECT_EQ(n1->readStatus, 0);
    EXPECT_EQ(n1->comment, "second");
    EXPECT_EQ(n1->sendTime, 7);
    EXPECT_EQ(file.rowCount("KOBoxMessage"), 3);
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 1);

    EXPECT_TRUE(box.deleteBoxMessageByChatType(9));
    EXPECT_TRUE(box.queryBoxMessageChatType(9).empty());
    EXPECT_EQ(box.queryBoxMessageChatType(3).size(), 1u);
}

TEST(KoBMDbPorchBoxTest, MissingParamsAndUnknownUuidsReadAsEmpty) {
    MessageDAOTestDatabase file("box-empty.sqlite");
    KoBMDbPorchBox box(*file.porch);
    MediaStoresBoxMessage bare("bare", 9, 1);
    bare.param.reset();
    ASSERT_TRUE(box.saveBoxMessage(bare));
    EXPECT_EQ(file.query("select PARAM from KOBoxMessage")[0]["PARAM"], "");
    EXPECT_FALSE(box.queryBoxMessageById("bare")->paramDict);
    file.exec("update KOBoxMessage set PARAM = '{broken'");
    const auto broken = box.queryBoxMessageById("bare");
    EXPECT_FALSE(broken->paramDict);
    EXPECT_EQ(broken->comment, "let me in") << "the rest of the row still reads";

    const auto unknown = box.queryBoxMessageById("nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, ko::KoBoxMessage{});
}

TEST(KoBMDbPorchBoxTest, ACorruptTableIsReplacedAndEveryEntryReadsMissingUntilSaved) {
    MessageDAOTestDatabase file("box-corrupt.sqlite");
    KoBMDbPorchBox box(*file.porch);
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("x", 9, 1)));
    mediaStoresCorrupt(file, "KOBoxMessage", [&] { EXPECT_FALSE(box.setBoxMessageReadByChatType(9)); });
    EXPECT_EQ(*box.queryBoxMessageById("x"), ko::KoBoxMessage{});
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 0);
    ASSERT_TRUE(box.saveBoxMessage(MediaStoresBoxMessage("x", 9, 1)));
    EXPECT_EQ(box.queryBoxMessageUnreadCount(9), 1);
}

}  // namespace
