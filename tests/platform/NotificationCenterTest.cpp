#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using ko::Notification;
using ko::NotificationCenter;

TEST(NotificationCenterTest, DeliversByNameInOrderOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> calls;
    const auto poster = std::this_thread::get_id();
    center.addObserver("A", [&](const Notification& n) {
        EXPECT_EQ(std::this_thread::get_id(), poster);
        calls.push_back("first:" + std::any_cast<std::string>(n.object));
    });
    center.addObserver("B", [&](const Notification&) { calls.push_back("other name"); });
    center.addObserver(
        "A", [&](const Notification& n) { calls.push_back("second:" + n.userInfo["k"].get<std::string>()); });
    center.addObserver("", [&](const Notification& n) { calls.push_back("any:" + n.name); });
    center.post("A", std::string("obj"), {{"k", "v"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first:obj", "second:v", "any:A"}));
}

TEST(NotificationCenterTest, SenderFilterSeparatesObjectsSharingOneName) {
    NotificationCenter center;
    int a = 0, b = 0, any = 0;
    const int senderA = 0, senderB = 0;
    center.addObserver("EVENT", &senderA, [&](const Notification&) { ++a; });
    center.addObserver("EVENT", &senderB, [&](const Notification&) { ++b; });
    center.addObserver("EVENT", [&](const Notification&) { ++any; });
    center.post("EVENT", {}, nullptr, &senderA);
    center.post("EVENT", {}, nullptr, &senderA);
    center.post("EVENT", {}, nullptr, &senderB);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(any, 3);
}

TEST(NotificationCenterTest, RemovalAndReentrancy) {
    NotificationCenter center;
    int seen = 0;
    NotificationCenter::Token self = 0;
    self = center.addObserver("X", [&](const Notification&) {
        ++seen;
        center.removeObserver(self);  // removing oneself while being called
        center.post("Y");             // posting from inside an observer
    });
    int ySeen = 0;
    center.addObserver("Y", [&](const Notification&) { ++ySeen; });
    center.post("X");
    center.post("X");
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ySeen, 1);
    center.removeObserver(12345);  // unknown token: nothing happens
}

TEST(NotificationCenterTest, ConcurrentPostsAndRegistrations) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const auto token = center.addObserver("N", [&](const Notification&) { ++calls; });
                center.post("N");
                center.removeObserver(token);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_GE(calls.load(), 2000);  // each post sees at least its own observer
}

}  // namespace
