// Start and end of the user interface: the facade builds it and ends its session.
#include "UI/logic/Startup.h"

#include "UI/logic/Facade.h"

namespace ko {

void loadUserInterface() {
    Facade::sharedInstance().load();
}

void clearUserInterface() {
    // A program that ends before the user interface was built has no session to end.
    if (Facade::sharedInstance().isLoaded()) Facade::sharedInstance().clearSesion();
}

}  // namespace ko
