// ko::IPreferenceManager: what other parts ask of the user's display
// preferences. The preference manager implements it; until it exists, tests
// hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IPreferenceManager {
public:
    virtual ~IPreferenceManager() = default;

    // Whether names are shown in the interface language (read once from the
    // stored preferences, then cached).
    virtual bool isShowMultiLangName() const = 0;
};

}  // namespace ko
