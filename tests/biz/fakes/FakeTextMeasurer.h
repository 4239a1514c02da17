// A text measurer with simple, exact metrics: an ASCII unit is half the point
// size wide, any other UTF-16 unit the full point size; a named family is
// twice as wide as the system font. It counts its calls.
#pragma once

#include "Biz/interfaces/ITextMeasurer.h"
#include "platform/Utf16.h"

#include <atomic>

namespace kotest {

class FakeTextMeasurer : public ko::ITextMeasurer {
public:
    double width(std::string_view utf8, const ko::TextFont& font) const override {
        ++m_calls;
        double units = 0;
        for (char16_t unit : ko::toUtf16(utf8)) units += unit < 0x80 ? 0.5 : 1.0;
        return units * font.pointSize * (font.family.empty() ? 1.0 : 2.0);
    }

    int calls() const { return m_calls; }

private:
    mutable std::atomic<int> m_calls{0};
};

}  // namespace kotest
