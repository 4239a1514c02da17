#include "Biz/Framework/BlockKVOInspector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using ko::BlockKVOInspector;
using ko::KvoChange;
using ko::KvoSubject;

class User : public KvoSubject {
public:
    void setStatus(int value) { setObservedValue("status", m_status, value); }

private:
    int m_status = 0;
};

TEST(BlockKVOInspectorTest, CallsTheOperationWithTheObjectAndOldAndNewValues) {
    auto user = std::make_shared<User>();
    std::vector<std::pair<int, int>> changes;
    auto inspector =
        BlockKVOInspector::create(user, "status", [&](KvoSubject& object, const KvoChange& change) {
            EXPECT_EQ(&object, user.get());
            changes.emplace_back(std::any_cast<int>(change.oldValue), std::any_cast<int>(change.newValue));
        });
    user->setStatus(2);
    user->setStatus(5);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 2}, {2, 5}}));
    EXPECT_FALSE(inspector->isRemove());
    EXPECT_EQ(inspector->target(), user);
    EXPECT_EQ(inspector->keyPath(), "status");
}

TEST(BlockKVOInspectorTest, AnInspectorReleasedWhileTheObjectLivesUnregistersItself) {
    auto user = std::make_shared<User>();
    int calls = 0;
    auto inspector =
        BlockKVOInspector::create(user, "status", [&](KvoSubject&, const KvoChange&) { ++calls; });
    EXPECT_EQ(user->observerCount(), 1u);
    inspector.reset();
    EXPECT_EQ(user->observerCount(), 0u);
    user->setStatus(1);
    EXPECT_EQ(calls, 0);
}

TEST(BlockKVOInspectorTest, RemoveObserverUnregistersOnceAndOnlyFromTheObservedObject) {
    auto user = std::make_shared<User>();
    User stranger;
    auto inspector = BlockKVOInspector::create(user, "status", {});
    user->addObserver("status", [](KvoSubject&, const KvoChange&) {});
    stranger.addObserver("status", [](KvoSubject&, const KvoChange&) {});

    inspector->removeObserver(stranger);  // not what it observes: nothing changes
    EXPECT_FALSE(inspector->isRemove());
    EXPECT_EQ(stranger.observerCount(), 1u);

    inspector->removeObserver(*user);
    inspector->removeObserver(*user);
    EXPECT_TRUE(inspector->isRemove());
    EXPECT_EQ(inspector->target(), nullptr);
    EXPECT_EQ(user->observerCount(), 1u);  // the other observer stays
}

TEST(BlockKVOInspectorTest, AnObjectThatGoesFirstLeavesTheInspectorHarmless) {
    auto user = std::make_shared<User>();
    auto inspector = BlockKVOInspector::create(user, "status", {});
    user.reset();
    EXPECT_EQ(inspector->target(), nullptr);
    inspector.reset();  // nothing to unregister from
}

}  // namespace
