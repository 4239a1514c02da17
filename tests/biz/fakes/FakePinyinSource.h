// A pinyin source with a six-character reading table that follows the rules
// of the real one: readings sort from key 10000 in pinyin order, other
// characters from U+0100 up sort as 10511, ASCII folds to lower case. It
// records the texts it was handed.
#pragma once

#include "Biz/interfaces/IPinyinSource.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace kotest {

class FakePinyinSource : public ko::IPinyinSource {
public:
    std::int32_t convert_hanzi_to_pystring(std::u16string_view units, std::string& out,
                                           char separator) const override {
        record(units);
        std::int32_t walked = 0;
        for (char16_t unit : units.substr(0, 16)) {
            if (unit == 0) break;
            ++walked;
            if (const Reading* reading = find(unit)) {
                out += reading->syllable;
                if (separator != 0) out.push_back(separator);
            } else if (unit < 0x80) {
                out.push_back(static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit));
            }
        }
        return walked;
    }

    int compare_unicode_string(std::u16string_view a, std::u16string_view b) const override {
        record(a);
        record(b);
        a = a.substr(0, a.find(u'\0'));
        b = b.substr(0, b.find(u'\0'));
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const int ka = key(a[i]), kb = key(b[i]);
            if (ka != kb) return ka < kb ? -1 : 1;
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        }
        if (a.size() == b.size()) return 0;
        return a.size() < b.size() ? -1 : 1;
    }

    std::vector<std::u16string> seen() const {
        std::lock_guard lock(m_lock);
        return m_seen;
    }

private:
    struct Reading {
        char16_t unit;
        const char* syllable;
    };
    // In pinyin order.
    static constexpr std::array<Reading, 6> kReadings{
        {{u'啊', "a"}, {u'李', "li"}, {u'王', "wang"}, {u'文', "wen"}, {u'张', "zhang"}, {u'中', "zhong"}}};

    static const Reading* find(char16_t unit) {
        auto it = std::find_if(kReadings.begin(), kReadings.end(),
                               [&](const Reading& r) { return r.unit == unit; });
        return it == kReadings.end() ? nullptr : &*it;
    }
    static int key(char16_t unit) {
        if (find(unit)) return 10000 + static_cast<int>(find(unit) - kReadings.data());
        if (unit >= 0x100) return 10511;
        return unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit;
    }
    void record(std::u16string_view units) const {
        std::lock_guard lock(m_lock);
        m_seen.emplace_back(units);
    }

    mutable std::mutex m_lock;
    mutable std::vector<std::u16string> m_seen;
};

}  // namespace kotest
