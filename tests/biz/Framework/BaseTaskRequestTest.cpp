#include "Biz/Framework/BaseTaskRequest.h"

#include "Biz/interfaces/ILoginManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace {

using ko::BaseTaskRequest;
using json = nlohmann::ordered_json;

class FakeLoginManager : public ko::ILoginManager {
public:
    std::uint64_t generateSBaseMsgId() override { return m_next++; }
    std::int64_t loginType() const override { return 0; }
    std::uint64_t m_next = (1700000000000ull << 20) + 7;
};

// The base only keeps the app record, whose class belongs to the app area; a
// handle that shares an int's lifetime stands in for one and is never used.
std::shared_ptr<ko::KOBMEPServiceApp> opaqueApp() {
    auto owner = std::make_shared<int>(0);
    return {owner, reinterpret_cast<ko::KOBMEPServiceApp*>(owner.get())};
}

class BaseTaskRequestTest : public ::testing::Test {
protected:
    FakeLoginManager m_login;
    std::shared_ptr<ko::KOBMEPServiceApp> m_app = opaqueApp();
};

TEST_F(BaseTaskRequestTest, ANewRequestTakesATaskIdReadsItsReferenceCountAndStartsAt201) {
    const json info = {{"referenceCount", 3}, {"data", "x"}};
    BaseTaskRequest request(
        info, m_app, [](const json&) {}, m_login);
    EXPECT_EQ(request.taskID(), std::to_string((1700000000000ull << 20) + 7));
    EXPECT_EQ(request.refereceCount(), 3);
    EXPECT_EQ(request.taskStatus(), 201u);
    EXPECT_EQ(request.app(), m_app);
    EXPECT_EQ(request.info(), info);
    EXPECT_TRUE(request.responseCallback());

    BaseTaskRequest next(json::object(), m_app, nullptr, m_login);
    EXPECT_NE(next.taskID(), request.taskID());
}

TEST_F(BaseTaskRequestTest, TheReferenceCountIsReadLeniently) {
    struct Case {
        json info;
        long expected;
    };
    const std::vector<Case> cases = {
        {json::object(), 0},
        {{{"referenceCount", nullptr}}, 0},
        {{{"referenceCount", "12"}}, 12},
        {{{"referenceCount", " 5 tasks"}}, 5},
        {{{"referenceCount", "many"}}, 0},
        {{{"referenceCount", 2.9}}, 2},
        {{{"referenceCount", -4}}, -4},
        {{{"referenceCount", true}}, 1},
        {{{"referenceCount", json::array({1})}}, 0},
        {{{"referenceCount", 1e300}}, std::numeric_limits<long>::max()},
        {{{"referenceCount", "99999999999999999999999"}}, std::numeric_limits<long>::max()},
        {json::array({1, 2}), 0},  // not even a dictionary
        {"text", 0},
    };
    for (const auto& c : cases) {
        BaseTaskRequest request(c.info, m_app, nullptr, m_login);
        EXPECT_EQ(request.refereceCount(), c.expected) << c.info.dump();
    }
}

TEST_F(BaseTaskRequestTest, ReadyRepliesCode310WithTheTaskId) {
    std::vector<json> replies;
    BaseTaskRequest request(
        json::object(), m_app, [&](const json& r) { replies.push_back(r); }, m_login);
    request.onRequestReady();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].dump(), R"({"code":310,"data":{"taskID":")" + request.taskID() + R"("}})");
}

TEST_F(BaseTaskRequestTest, ReadyWithoutACallbackDoesNothing) {
    BaseTaskRequest request(json::object(), m_app, nullptr, m_login);
    EXPECT_NO_THROW(request.onRequestReady());
    EXPECT_NO_THROW(request.onRequestComplete(json::object()));
}

TEST_F(BaseTaskRequestTest, ARestoredRequestKeepsOnlyItsApp) {
    const auto before = m_login.m_next;
    BaseTaskRequest request(json{{"taskID", "5"}, {"referenceCount", 2}}, m_app);
    EXPECT_EQ(request.app(), m_app);
    EXPECT_TRUE(request.taskID().empty());
    EXPECT_EQ(request.refereceCount(), 0);
    EXPECT_FALSE(request.responseCallback());
    EXPECT_EQ(m_login.m_next, before) << "no new id is taken for a stored task";
}

TEST_F(BaseTaskRequestTest, DescriptionNamesTheTaskAndItsInfo) {
    BaseTaskRequest request(json{{"a", 1}}, m_app, nullptr, m_login);
    EXPECT_EQ(request.description(), "应用任务基本信息：taskID=" + request.taskID() + ",info={\"a\":1}");
}

// Subclasses extend the base's steps.
TEST_F(BaseTaskRequestTest, SubclassesExtendTheSteps) {
    class Upload : public BaseTaskRequest {
    public:
        using BaseTaskRequest::BaseTaskRequest;
        void onRequestComplete(const json& result) override { completed = result; }
        std::optional<json> completed;
    };
    Upload upload(json::object(), m_app, nullptr, m_login);
    BaseTaskRequest& base = upload;
    base.onRequestComplete(json{{"code", 200}});
    ASSERT_TRUE(upload.completed);
    EXPECT_EQ((*upload.completed)["code"], 200);
}

}  // namespace
