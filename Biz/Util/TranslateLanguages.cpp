// The translation language table. The keys and request codes are what the
// translation service and the string tables know ("Itailian" included); the
// display names are this client's own texts for its two interface languages.
#include "Biz/Util/TranslateLanguages.h"

namespace ko {
namespace {

struct Language {
    const char* key;
    const char* code;
    const char* english;
    const char* chinese;
};

// Type 0's code is chosen by the interface language at run time.
constexpr Language kLanguages[TranslateLanguages::kCount] = {
    {"GeneralViewController_Auto", "", "Auto", "自动"},
    {"GeneralViewController_Chinese", "zh", "Chinese", "中文"},
    {"GeneralViewController_English", "en", "English", "英语"},
    {"GeneralViewController_Cantonese", "yue", "Cantonese", "粤语"},
    {"GeneralViewController_Classical", "wyw", "Classical Chinese", "文言文"},
    {"GeneralViewController_Japanese", "jp", "Japanese", "日语"},
    {"GeneralViewController_Korean", "kor", "Korean", "韩语"},
    {"GeneralViewController_French", "fra", "French", "法语"},
    {"GeneralViewController_Spanish", "spa", "Spanish", "西班牙语"},
    {"GeneralViewController_Thai", "th", "Thai", "泰语"},
    {"GeneralViewController_Arabic", "ara", "Arabic", "阿拉伯语"},
    {"GeneralViewController_Russian", "ru", "Russian", "俄语"},
    {"GeneralViewController_Portuguese", "pt", "Portuguese", "葡萄牙语"},
    {"GeneralViewController_German", "de", "German", "德语"},
    {"GeneralViewController_Itailian", "it", "Italian", "意大利语"},
    {"GeneralViewController_Greek", "el", "Greek", "希腊语"},
    {"GeneralViewController_Dutch", "nl", "Dutch", "荷兰语"},
    {"GeneralViewController_Polish", "pl", "Polish", "波兰语"},
    {"GeneralViewController_Bulgarian", "bul", "Bulgarian", "保加利亚语"},
    {"GeneralViewController_Estonian", "est", "Estonian", "爱沙尼亚语"},
    {"GeneralViewController_Danish", "dan", "Danish", "丹麦语"},
    {"GeneralViewController_Finnish", "fin", "Finnish", "芬兰语"},
    {"GeneralViewController_Czech", "cs", "Czech", "捷克语"},
    {"GeneralViewController_Romanian", "rom", "Romanian", "罗马尼亚语"},
    {"GeneralViewController_Slovenian", "slo", "Slovenian", "斯洛文尼亚语"},
    {"GeneralViewController_Swedish", "swe", "Swedish", "瑞典语"},
    {"GeneralViewController_Hungarian", "hu", "Hungarian", "匈牙利语"},
    {"GeneralViewController_Vietnamese", "vie", "Vietnamese", "越南语"},
};

const Language& languageOf(int type) {
    return (type >= 0 && type < TranslateLanguages::kCount) ? kLanguages[type] : kLanguages[0];
}

}  // namespace

std::string TranslateLanguages::displayKey(int type) {
    return languageOf(type).key;
}

std::string TranslateLanguages::displayName(int type, bool chineseInterface) {
    const Language& language = languageOf(type);
    return chineseInterface ? language.chinese : language.english;
}

std::string TranslateLanguages::requestCode(int type, bool chineseInterface) {
    const Language& language = languageOf(type);
    if (&language == &kLanguages[0]) return chineseInterface ? "zh" : "en";
    return language.code;
}

}  // namespace ko
