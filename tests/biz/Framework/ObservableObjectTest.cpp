#include "Biz/Framework/ObservableObject.h"

#include "Biz/Framework/BlockKVOInspector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::BlockKVOInspector;
using ko::KvoChange;
using ko::KvoSubject;
using ko::ObservableObject;

class Conference : public ObservableObject {
public:
    void setState(int value) { setObservedValue("state", m_state, value); }

private:
    int m_state = 0;
};

TEST(ObservableObjectTest, RemovingAnInspectorEndsItsObservation) {
    auto conference = std::make_shared<Conference>();
    int calls = 0;
    auto inspector =
        BlockKVOInspector::create(conference, "state", [&](KvoSubject&, const KvoChange&) { ++calls; });
    conference->addBlockKVOInspector(inspector);
    conference->setState(1);
    conference->removeBlockKVOInspector(inspector);
    conference->setState(2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(inspector->isRemove());
    EXPECT_TRUE(conference->kvoInspectors().empty());
    EXPECT_EQ(conference->observerCount(), 0u);
}

TEST(ObservableObjectTest, RemoveAllAndDestructionEndEveryInspector) {
    auto conference = std::make_shared<Conference>();
    std::vector<std::shared_ptr<BlockKVOInspector>> kept;
    for (const char* path : {"state", "members"}) {
        kept.push_back(BlockKVOInspector::create(conference, path, {}));
        conference->addBlockKVOInspector(kept.back());
    }
    conference->removeAllInspectors();
    for (const auto& i : kept) EXPECT_TRUE(i->isRemove());
    EXPECT_EQ(conference->observerCount(), 0u);

    auto last = BlockKVOInspector::create(conference, "state", {});
    conference->addBlockKVOInspector(last);
    conference.reset();
    EXPECT_TRUE(last->isRemove());
    EXPECT_EQ(last->target(), nullptr);
}

}  // namespace
