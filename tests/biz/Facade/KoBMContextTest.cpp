#include "Biz/Facade/KoBMContext.h"

#include "Biz/Facade/KoBMBaseManager.h"
#include "Biz/interfaces/IKoBMContextFactory.h"
#include "biz/fakes/FakeBusiness.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kotest::FakeRegistry;

// The parts are owned by subsystems not built yet; the test hands out opaque
// handles (never dereferenced) and checks who got what, in which order.
template <class T>
std::shared_ptr<T> handle(const std::shared_ptr<int>& owner, int& marker) {
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(&marker));
}

class RecordingFactory : public ko::IKoBMContextFactory {
public:
    std::shared_ptr<ko::KoBMAppFileManager> makeFileManager(std::int64_t userId) override {
        calls.push_back("fileManager:" + std::to_string(userId));
        return handle<ko::KoBMAppFileManager>(owner, markers[0]);
    }
    std::shared_ptr<ko::KoBMDbPorch> makeDbPorch(const std::shared_ptr<ko::ZTKoDatabasePool>& pool) override {
        calls.push_back(std::string("dbPorch:") + (pool == expectedPool ? "the pool" : "another pool"));
        return handle<ko::KoBMDbPorch>(owner, markers[1]);
    }
    std::shared_ptr<ko::KoBMRefreshMechanism> makeRefreshMechanism(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        record("mechanism", context);
        return handle<ko::KoBMRefreshMechanism>(owner, markers[2]);
    }
    std::shared_ptr<ko::KoBMMyselfManager> makeMyselfManager(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        record("myselfManager", context);
        return handle<ko::KoBMMyselfManager>(owner, markers[3]);
    }
    std::shared_ptr<ko::KoBMConfigManager> makeConfigManager(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        // Made after the profile manager, which it may use through the context.
        record(context->myselfManager() ? "configManager(after myself)" : "configManager", context);
        return handle<ko::KoBMConfigManager>(owner, markers[4]);
    }
    std::shared_ptr<ko::IKoBMEmontionManager> makeEmontionManager(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        record(context->configManager() ? "emontionManager(after config)" : "emontionManager", context);
        return handle<ko::IKoBMEmontionManager>(owner, markers[5]);
    }
    std::shared_ptr<ko::KoBMImageManager> makeImageManager(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        record("imageManager", context);
        return handle<ko::KoBMImageManager>(owner, markers[6]);
    }
    std::shared_ptr<ko::KoBMVoiceManger> makeVoiceManger(
        const std::shared_ptr<ko::KoBMContext>& context) override {
        record(context->imageManager() ? "voiceManager(after image)" : "voiceManager", context);
        return handle<ko::KoBMVoiceManger>(owner, markers[7]);
    }

    void record(const std::string& what, const std::shared_ptr<ko::KoBMContext>& context) {
        calls.push_back(what + (context == expectedContext ? "" : " WRONG CONTEXT"));
    }

    std::shared_ptr<int> owner = std::make_shared<int>(0);
    int markers[8] = {};
    std::vector<std::string> calls;
    std::shared_ptr<ko::ZTKoDatabasePool> expectedPool;
    std::shared_ptr<ko::KoBMContext> expectedContext;
};

TEST(KoBMContextTest, BuildMakesThePartsInOrderEachWithTheContext) {
    FakeRegistry registry;
    const auto user = kotest::character(42, 3);
    auto console = std::make_shared<kotest::FakeEntranceConsole>();
    int runtimeMarker = 0;
    auto owner = std::make_shared<int>(0);
    console->m_runtimeContext = handle<ko::RuntimeContext>(owner, runtimeMarker);
    registry.imp->setEntranceConsole(console);

    const auto context = ko::KoBMContext::create(user, nullptr, registry.imp);
    EXPECT_EQ(context->currentUser(), user);
    EXPECT_EQ(context->bizFacadeImp(), registry.imp);
    EXPECT_FALSE(context->dbPorch());

    RecordingFactory factory;
    int poolMarker = 0;
    factory.expectedPool = handle<ko::ZTKoDatabasePool>(owner, poolMarker);
    factory.expectedContext = context;
    context->buildContextWithDBPool(factory.expectedPool, 42, factory);

    EXPECT_EQ(factory.calls,
              (std::vector<std::string>{"fileManager:42", "dbPorch:the pool", "mechanism", "myselfManager",
                                        "configManager(after myself)", "emontionManager(after config)",
                                        "imageManager", "voiceManager(after image)"}));
    EXPECT_EQ(context->runtimeContext(), console->m_runtimeContext);
    EXPECT_EQ(context->databasePool(), factory.expectedPool);
    EXPECT_EQ(static_cast<void*>(context->dbPorch().get()), static_cast<void*>(&factory.markers[1]));
    EXPECT_EQ(static_cast<void*>(context->voiceManager().get()), static_cast<void*>(&factory.markers[7]));
}

TEST(KoBMContextTest, TheRegistryIsHeldWeakly) {
    auto registry = std::make_unique<FakeRegistry>();
    const auto context = ko::KoBMContext::create(nullptr, nullptr, registry->imp);
    registry.reset();
    EXPECT_FALSE(context->bizFacadeImp());
}

TEST(KoBMBaseManagerTest, MadeWithTheRegistryItTakesTheContextOfThatMomentOnly) {
    FakeRegistry registry;
    const ko::KoBMBaseManager beforeLogin(registry.imp, "KoBMConfigManager");
    EXPECT_EQ(beforeLogin.managerQueue()->label(), "KoBMConfigManager");
    EXPECT_FALSE(beforeLogin.context());

    const auto context = ko::KoBMContext::create(kotest::character(42, 3), nullptr, registry.imp);
    registry.server()->m_context = context;
    EXPECT_FALSE(beforeLogin.context());  // it does not gain one later
    const ko::KoBMBaseManager afterLogin(registry.imp, "KoBMImageManager");
    EXPECT_EQ(afterLogin.context(), context);
    EXPECT_EQ(afterLogin.bizFacadeImp(), registry.imp);
}

TEST(KoBMBaseManagerTest, MadeWithAContextItHasNoRegistryAndNoClient) {
    FakeRegistry registry;
    const auto context = ko::KoBMContext::create(nullptr, nullptr, registry.imp);
    const ko::KoBMBaseManager manager(context, "KoBMVoiceManger");
    EXPECT_EQ(manager.context(), context);
    EXPECT_FALSE(manager.bizFacadeImp());
    EXPECT_FALSE(manager.koServer());
    const ko::KoBMBaseManager other(context, "KoBMVoiceManger");
    EXPECT_NE(other.managerQueue(), manager.managerQueue());
    EXPECT_EQ(other.managerQueue()->label(), manager.managerQueue()->label());
}

}  // namespace
