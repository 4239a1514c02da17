// ko::ISound: short alert sounds of the application's resources.
//
// Thread affinity: main thread only; a sound plays on its own and frees
// itself when it has finished.
#pragma once

#include <string>

namespace ko {

class ISound {
public:
    virtual ~ISound() = default;

    // Plays the resource `name` (such as "winks.wav") once as an alert sound.
    // Answers false, with a log line, when there is no such sound.
    virtual bool playAlertSound(const std::string& name) = 0;
};

}  // namespace ko
