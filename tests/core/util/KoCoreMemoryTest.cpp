#include "util/KoCoreMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace kocore;

class KoCoreMemoryTest : public ::testing::Test {
protected:
    void TearDown() override { enable_memory_record = false; }
};

TEST_F(KoCoreMemoryTest, ZeroOrNegativeSizesAllocateNothing) {
    EXPECT_EQ(RecordMallocFunction(0, "src/a", 1), nullptr);
    EXPECT_EQ(RecordMallocFunction(-4, "src/a", 1), nullptr);
    RecordFreeFunction(nullptr);
    DumpMemoryRecord();
}

TEST_F(KoCoreMemoryTest, NothingIsRecordedWhileTheSwitchIsOff) {
    void* block = RecordMallocFunction(16, "src/a", 1);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(MemoryRecordSnapshot().empty());
    RecordFreeFunction(block);
}

TEST_F(KoCoreMemoryTest, RecordsFollowTheBlocksWhileSwitchedOn) {
    enable_memory_record = true;
    void* first = RecordMallocFunction(8, "src/IMNetManager/IMRSA", 10);
    void* second = RecordMallocFunction(24, "src/session/KoCoreSession", 20);
    void* made = std::malloc(4);
    EXPECT_EQ(RecordNewFunction(made, 4, "src/util/x", 30), made);
    auto records = MemoryRecordSnapshot();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, first);
    EXPECT_EQ(records[0].size, 8);
    EXPECT_STREQ(records[0].file, "src/IMNetManager/IMRSA");
    EXPECT_EQ(records[0].line, 10);

    RecordFreeFunction(first);
    records = MemoryRecordSnapshot();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, second);
    EXPECT_EQ(records[1].address, made);
    RecordFreeFunction(second);
    RecordFreeFunction(made);
    EXPECT_TRUE(MemoryRecordSnapshot().empty());
}

TEST_F(KoCoreMemoryTest, UnrecordRemovesEveryRecordOfTheAddressOnly) {
    int a = 0;
    int b = 0;
    RecordMemory(&a, 4, "f", 1);
    RecordMemory(&a, 4, "f", 2);
    RecordMemory(&b, 4, "f", 3);
    RecordMemory(&a, 4, "f", 4);
    UnRecordMemory(&a);
    const auto records = MemoryRecordSnapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].address, &b);
    UnRecordMemory(&b);
}

}  // namespace
