// ko::IOperationAlert: the modal alert through which a failed user operation
// is told to the user. The user interface implements it with its message box;
// tests record the calls.
//
// Thread affinity: main thread only; the call returns once the user has
// dismissed the alert.
#pragma once

#include <string>

namespace ko {

class IOperationAlert {
public:
    virtual ~IOperationAlert() = default;

    // A modal alert with `messageText` as its title line, one button titled
    // `buttonTitle`, and `informativeText` below; waits for the user.
    virtual void runModalAlert(const std::string& messageText, const std::string& buttonTitle,
                               const std::string& informativeText) = 0;
};

}  // namespace ko
