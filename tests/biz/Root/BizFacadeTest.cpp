#include "Biz/Root/BizFacade.h"

#include "Biz/Common/UtilityManager.h"
#include "Biz/Root/PendingManagers.h"
#include "biz/fakes/FakeBusiness.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using ko::BizFacade;

// The standard classes with a server session manager that makes no IM
// link: a real link's core threads would outlive the shared facade, which is
// never torn down before the process exits.
ko::ManagerClassTable bizFacadeTestStandardWithoutLink() {
    auto table = ko::ManagerClassTable::standard();
    table.set("KoServerManager",
              [](const std::shared_ptr<ko::BizFacadeImp>& imp) -> std::shared_ptr<ko::BaseManager> {
                  return std::make_shared<kotest::JournalManager>(imp, "KoServerManager",
                                                                  std::make_shared<kotest::HookJournal>());
              });
    return table;
}

// Each test runs in a process of its own, so the shared facade starts fresh.
TEST(BizFacadeTest, AccessorsAnswerNoneBeforeLoadAndTheSameManagersAfter) {
    auto& facade = BizFacade::sharedInstance();
    EXPECT_FALSE(facade.bizFacadeImp());
    EXPECT_FALSE(facade.loginManager());
    EXPECT_FALSE(facade.confOrderManager());

    facade.setManagerClasses(bizFacadeTestStandardWithoutLink());
    facade.load();
    const auto imp = facade.bizFacadeImp();
    ASSERT_TRUE(imp);
    EXPECT_EQ(facade.loginManager(), imp->loginManager());
    EXPECT_EQ(facade.loginManager(), facade.loginManager());
    EXPECT_EQ(facade.utilityManager(), imp->managerForClass("UtilityManager"));
    EXPECT_EQ(facade.statisticManager(), imp->managerForClass("StatisticManager"));
    EXPECT_EQ(facade.calendarManager(), imp->managerForClass("CalendarManager"));
    // The three names that differ from the registry's.
    EXPECT_EQ(facade.applicatonManager(), imp->applicationManager());
    EXPECT_EQ(facade.p2pFileManager(), imp->p2PFileManager());
    EXPECT_EQ(facade.proxyTransferManager(), imp->resourceProxyTransferManager());
    EXPECT_TRUE(facade.applicatonManager());
    EXPECT_TRUE(facade.p2pFileManager());
    EXPECT_TRUE(facade.proxyTransferManager());
}

TEST(BizFacadeTest, ResetDropsTheRegistryAndALaterLoadMakesNewManagers) {
    auto& facade = BizFacade::sharedInstance();
    facade.setManagerClasses(bizFacadeTestStandardWithoutLink());
    facade.load();
    std::weak_ptr<ko::LoginManager> oldLogin = facade.loginManager();
    facade.reset();
    EXPECT_FALSE(facade.bizFacadeImp());
    EXPECT_FALSE(facade.loginManager());
    EXPECT_FALSE(facade.headManager());
    EXPECT_TRUE(oldLogin.expired());  // nothing else held the managers

    facade.load();
    EXPECT_TRUE(facade.loginManager());
    EXPECT_NE(facade.loginManager(), oldLogin.lock());
}

TEST(BizFacadeTest, SessionCallsReachTheRegistryOfTheGivenClasses) {
    auto journal = std::make_shared<kotest::HookJournal>();
    auto& facade = BizFacade::sharedInstance();
    facade.setManagerClasses(kotest::hookJournalTable(journal));
    facade.load();
    ASSERT_TRUE(facade.koServerManager());
    facade.loadSession();
    facade.clearSession();
    EXPECT_EQ(journal->managersThatGot("loadSession").size(), 24u);
    EXPECT_EQ(journal->managersThatGot("loadDelaySession").size(), 24u);
    EXPECT_EQ(journal->managersThatGot("clearSession").size(), 25u);
    EXPECT_EQ(journal->managersThatGot("cleanUpDb").size(), 1u);
    // After clearing, the accessors still answer; the list is empty.
    EXPECT_TRUE(facade.personManager());
    EXPECT_TRUE(facade.bizFacadeImp()->bizManagers().empty());
}

TEST(BizFacadeTest, ConcurrentFirstCallsGetTheOneFacade) {
    constexpr int kThreads = 16;
    std::vector<BizFacade*> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[i] = &BizFacade::sharedInstance();
        });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(std::set<BizFacade*>(seen.begin(), seen.end()).size(), 1u);
}

}  // namespace
