// ko::VoipUIManager: the call windows' manager until the call windows exist;
// it binds to nothing and opens nothing.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IVoipUIManager.h"

namespace ko {

class VoipUIManager final : public IVoipUIManager {};

}  // namespace ko
