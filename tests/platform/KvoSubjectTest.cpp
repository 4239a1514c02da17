#include "platform/KvoSubject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Counter : public ko::KvoSubject {
public:
    void setCount(int value) { setObservedValue("count", m_count, value); }
    void setName(std::string value) { setObservedValue("name", m_name, std::move(value)); }

private:
    int m_count = 0;
    std::string m_name;
};

TEST(KvoSubjectTest, ObserversSeeOldAndNewValuesOfTheirKeyPathOnly) {
    Counter counter;
    std::vector<std::pair<int, int>> counts;
    int nameChanges = 0;
    const auto token = counter.addObserver("count", [&](ko::KvoSubject& subject, const ko::KvoChange& c) {
        EXPECT_EQ(&subject, &counter);
        counts.emplace_back(std::any_cast<int>(c.oldValue), std::any_cast<int>(c.newValue));
    });
    counter.addObserver("name", [&](ko::KvoSubject&, const ko::KvoChange& c) {
        EXPECT_EQ(std::any_cast<std::string>(c.newValue), "n");
        ++nameChanges;
    });
    counter.setCount(3);
    counter.setCount(5);
    counter.setName("n");
    counter.removeObserver(token);
    counter.setCount(9);
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{0, 3}, {3, 5}}));
    EXPECT_EQ(nameChanges, 1);
    EXPECT_EQ(counter.observerCount(), 1u);
}

TEST(KvoSubjectTest, AnObserverMayRemoveItselfWhileCalled) {
    Counter counter;
    int calls = 0;
    ko::KvoSubject::Token token = 0;
    token = counter.addObserver("count", [&](ko::KvoSubject& s, const ko::KvoChange&) {
        ++calls;
        s.removeObserver(token);
    });
    counter.setCount(1);
    counter.setCount(2);
    EXPECT_EQ(calls, 1);
}

}  // namespace
