// Golden screenshots: an image compared with tests/data/ui/golden/<name>.png
// under a small tolerance (a pixel differs when a channel is off by more than
// kChannelTolerance; at most kDifferingShare of the pixels may differ). On a
// failure the actual image and a diff (differing pixels red over a faded copy)
// are written to <build>/uiqt-failures/ and named in the message.
// UPDATE_GOLDENS=1 rewrites the golden instead and passes.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace kotest {

constexpr int kChannelTolerance = 24;       // of 255
constexpr double kDifferingShare = 0.0002;  // of all pixels

::testing::AssertionResult matchesGolden(const QImage& actual, const std::string& name);

}  // namespace kotest
