#include "Biz/Framework/Selector_IFinishListener.h"

#include "Biz/Framework/Block_IFinishListener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Task {
    std::vector<std::int64_t> codes;
    void taskFinished(std::int64_t code) { codes.push_back(code); }
};

TEST(Selector_IFinishListenerTest, PassesTheCodeWhileTheTargetLivesAndNothingAfter) {
    auto task = std::make_shared<Task>();
    std::shared_ptr<ko::IFinishListener> listener =
        ko::Selector_IFinishListener::create(&Task::taskFinished, task);
    listener->onFinish(0);
    listener->onFinish(2);
    listener->onFinish(INT64_MIN);
    EXPECT_EQ(task->codes, (std::vector<std::int64_t>{0, 2, INT64_MIN}));
    task.reset();
    listener->onFinish(1);  // released target: nothing happens
}

TEST(Selector_IFinishListenerTest, TheBlockFormPassesTheCodeAndAnEmptyBlockDoesNothing) {
    std::vector<std::int64_t> codes;
    ko::Block_IFinishListener block([&](std::int64_t code) { codes.push_back(code); });
    block.onFinish(1);
    ko::Block_IFinishListener empty({});
    empty.onFinish(1);
    EXPECT_EQ(codes, (std::vector<std::int64_t>{1}));
}

}  // namespace
