// ko::IV2ChatWindowView: the main window. Until the login and chat windows
// exist it shows a placeholder login view: the product's name and logo.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/IWindowView.h"

#include <string>

namespace ko {

class IV2ChatWindowView : public IWindowView {
public:
    // The placeholder login view, with the product's name (a localised text).
    virtual void showLoginPlaceholder(const std::string& productName) = 0;
};

}  // namespace ko
