// ko::TranslateLanguages: the 28 languages of message translation.
//
// A translation type is 0 (automatic) to 27; any other type behaves as 0.
// Each type has a localisation key for its display name, a display name in
// each interface language, and the code sent in translation requests; type 0
// asks for "zh" in a Chinese interface and "en" otherwise. Constant tables;
// safe from any thread.
#pragma once

#include <string>

namespace ko {

class TranslateLanguages {
public:
    static constexpr int kCount = 28;

    TranslateLanguages() = delete;

    // "GeneralViewController_..." of the type.
    static std::string displayKey(int type);
    // The display name in a Chinese (true) or English (false) interface.
    static std::string displayName(int type, bool chineseInterface);
    // The language code of translation requests.
    static std::string requestCode(int type, bool chineseInterface);
};

}  // namespace ko
