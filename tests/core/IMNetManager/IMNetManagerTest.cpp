// The holder of the process's server manager: created on first use, and
// fresh again after a teardown.
#include "IMNetManager/IMNetManager.h"

#include "IMNetManager/KoServerManager.h"

#include <gtest/gtest.h>

namespace {

using kocore::IMNetManager;

TEST(IMNetManagerTest, TeardownForgetsTheHolderAndTheNextUseBuildsAFreshOne) {
    IMNetManager::DestoryKoServer();  // without a holder: builds one, then tears it down
    kocore::KoServerManager* first = IMNetManager::GetKoServer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IMNetManager::GetKoServer(), first);
    EXPECT_TRUE(first->isDestroyed());
    ASSERT_TRUE(first->Setup());
    EXPECT_FALSE(first->isDestroyed());
    IMNetManager::DestoryKoServer();
    kocore::KoServerManager* second = IMNetManager::GetKoServer();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isDestroyed());  // a new manager, not the one set up before
    IMNetManager::DestoryKoServer();
}

}  // namespace
