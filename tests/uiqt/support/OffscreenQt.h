// The Qt tests' process set-up, done before any test runs (a global test
// environment registered at load time): the offscreen platform at scale 1 and
// 96 dpi, UTC and the C.UTF-8 locale, a fontconfig file admitting only the
// DejaVu fonts, the Fusion style with its own light palette and a fixed font,
// no animations and no caret blinking. One QApplication lives for the whole
// process.
#pragma once

#include <QPalette>

namespace kotest {

// Fusion's own light palette, and a dark one built from the same roles.
QPalette lightTestPalette();
QPalette darkTestPalette();

}  // namespace kotest
