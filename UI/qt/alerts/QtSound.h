// ko::QtSound: alert sounds from the program's resources (":/sounds/<name>").
// Each sound is made for one play and frees itself when it has finished
// (SoundFinishedPlayingCallback). Built without Qt Multimedia, nothing plays
// and each request logs one line.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/ISound.h"

namespace ko {

class QtSound : public ISound {
public:
    bool playAlertSound(const std::string& name) override;
};

}  // namespace ko
