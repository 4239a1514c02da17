// ko::ILocalizedStrings: the application's string tables. The user interface
// implements it over its translations; until it exists, a key stands for its
// own text, as a key missing from the tables does.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <string>

namespace ko {

class ILocalizedStrings {
public:
    virtual ~ILocalizedStrings() = default;

    // The text of `key` in the interface language; the key itself when the
    // tables lack it.
    virtual std::string localizedString(const std::string& key) const = 0;
};

}  // namespace ko
