#include "util/KoCoreLog.h"

#include <gtest/gtest.h>

TEST(KoCoreLogSmokeTest, DisabledLoggerWritesNothing) {
    kocore::EnableKoCoreLog(0);
    EXPECT_EQ(kocore::PrintLogE("x"), 0);
}
