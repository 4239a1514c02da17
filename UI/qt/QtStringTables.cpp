// The string tables live in the program's resources (":/strings/<code>.json"),
// compiled in from UI/res/strings, so the program finds them wherever it is
// installed or built.
#include "UI/qt/QtStringTables.h"

#include "platform/UserDefaults.h"

#include <QFile>
#include <QLocale>
#include <QString>

namespace ko {

std::optional<std::string> QtStringTables::read(const std::string& language) {
    QFile file(QStringLiteral(":/strings/") + QString::fromStdString(language) + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
}

LocalizedStrings QtStringTables::loadForUser() {
    const long long setting = UserDefaults::standard().integer(LocalizedStrings::kLanguageDefaultsKey);
    const std::string language =
        LocalizedStrings::languageFor(setting, QLocale::system().name().toStdString());
    return LocalizedStrings::load(&QtStringTables::read, language);
}

}  // namespace ko
