// ko::IUpdateKoController: the update window (self-update). Made by the
// window factory as "UpdateKoController". Views: 2 installation, 4 install
// acknowledgement (0 to 4 in all).
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

#include <nlohmann/json.hpp>

namespace ko {

class IUpdateKoController : public IWindowController {
public:
    // False only for a dictionary whose "version", "detail" and "url" equal
    // what the window shows.
    virtual bool isNeedReloadView(const nlohmann::ordered_json& data) const = 0;
    virtual void setViewController(int view, const nlohmann::ordered_json& data) = 0;
};

}  // namespace ko
