// The coordinator's listener bindings: the program-path one before the gates,
// then ten in a fixed order, each reaching its own handler; and none of them
// runs once the coordinator is gone.
#include "Biz/Framework/EventResource.h"
#include "Biz/Root/PendingManagers.h"
#include "UiTestKit.h"

namespace {

using uitest::UiTest;

// Records which handler ran.
class RecordingUIManager : public ko::UIManager {
public:
    std::vector<std::string> ran;
#define KO_RECORD(name)                                \
    void name(const void*, const std::any&) override { \
        ran.push_back(#name);                          \
    }
    KO_RECORD(onUpdateAppNameChanged)
    KO_RECORD(onLoginEventHandler)
    KO_RECORD(onLogoutEventHandler)
    KO_RECORD(onKickedOffEventHandler)
    KO_RECORD(onStatusChangeHandler)
    KO_RECORD(onKotokenOrZtussTimeout)
    KO_RECORD(onStaffInfoRefreshedEventHandler)
    KO_RECORD(onUpdateHomePageHandler)
    KO_RECORD(onAppMsgPushHandler)
    KO_RECORD(onDownloadAppFinished)
    KO_RECORD(onToDoRecvRemind)
#undef KO_RECORD
};

class UIManagerBindingsTest : public UiTest {
protected:
    struct Expected {
        std::shared_ptr<ko::EventPort> port;
        const void* sender;
        const char* handler;
    };
    // The bindings in the order they must be made.
    std::vector<Expected> expected() const {
        const auto l = login();
        const auto p = pub();
        const auto u = updater();
        return {
            {u->appName, u.get(), "onUpdateAppNameChanged"},
            {l->login, l.get(), "onLoginEventHandler"},
            {l->logoutPort, l.get(), "onLogoutEventHandler"},
            {l->kicked, l.get(), "onKickedOffEventHandler"},
            {l->status, l.get(), "onStatusChangeHandler"},
            {l->timeout, l.get(), "onKotokenOrZtussTimeout"},
            {p->staff, p.get(), "onStaffInfoRefreshedEventHandler"},
            {p->homePage, p.get(), "onUpdateHomePageHandler"},
            {p->push, p.get(), "onAppMsgPushHandler"},
            {u->downloaded, u.get(), "onDownloadAppFinished"},
            {p->todo, p.get(), "onToDoRecvRemind"},
        };
    }
};

TEST_F(UIManagerBindingsTest, ElevenBindingsInOrderEachReachingItsHandler) {
    ko::BizFacade::sharedInstance().load();
    auto ui = std::make_shared<RecordingUIManager>();
    ui->load();

    const auto bindings = expected();
    const auto resources = ui->resources();
    ASSERT_EQ(resources.size(), bindings.size());
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        SCOPED_TRACE(bindings[i].handler);
        const auto resource = std::dynamic_pointer_cast<ko::EventResource>(resources[i]);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->source(), bindings[i].port) << "binding " << i;
        bindings[i].port->fireEvent(bindings[i].sender, std::any());
        ASSERT_FALSE(ui->ran.empty());
        EXPECT_EQ(ui->ran.back(), bindings[i].handler);
    }
    EXPECT_EQ(ui->ran.size(), bindings.size()) << "each event reached one handler only";
}

TEST_F(UIManagerBindingsTest, NoHandlerRunsOnceTheCoordinatorIsGone) {
    ko::BizFacade::sharedInstance().load();
    auto ui = std::make_shared<RecordingUIManager>();
    ui->load();
    const std::weak_ptr<RecordingUIManager> weak = ui;
    const auto bindings = expected();
    ui.reset();
    ASSERT_TRUE(weak.expired());
    for (const auto& binding : bindings) {
        EXPECT_TRUE(binding.port->listeners().empty()) << binding.handler;
        binding.port->fireEvent(binding.sender, std::any(nlohmann::ordered_json{{"newStatus", 5}}));
    }
}

TEST_F(UIManagerBindingsTest, AMissingManagerIsReportedAndTheOtherBindingsAreStillMade) {
    auto classes = uitest::fakeManagerClasses(scenario);
    classes.set("PublicAccountManager", ko::ManagerClassTable::factoryOf<ko::PublicAccountManager>());
    ko::BizFacade::sharedInstance().setManagerClasses(classes);
    ko::BizFacade::sharedInstance().load();
    kotest::LogCapture log;
    auto ui = std::make_shared<RecordingUIManager>();
    ui->load();
    EXPECT_EQ(ui->resources().size(), 7u);
    EXPECT_TRUE(uitest::logged(log, "not bound: publicAccountManager has no onToDoRecvRemind"));
    EXPECT_NE(ui->chatWindowController(), nullptr) << "start-up went on";
}

}  // namespace
