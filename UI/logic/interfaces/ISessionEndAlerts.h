// ko::ISessionEndAlerts: the sheets the end of a session shows on the main
// chat window (the window of chatWindowController, never a torn-out chat):
// the kick-off notices and the restart notice. The coordinator's alert
// operations implement it; tests record the sheets.
//
// Texts arrive localised. A sheet answers 1 for the default button and 0 for
// the alternate one; a one-button sheet answers 1 when it closes.
//
// Thread affinity: main thread only; handlers run on the main thread.
#pragma once

#include <functional>
#include <string>

namespace ko {

class ISessionEndAlerts {
public:
    using Handler = std::function<void(int answer)>;

    virtual ~ISessionEndAlerts() = default;

    virtual void showOneButtonAlertWithTips(const std::string& text, const std::string& title,
                                            const std::string& button, Handler handler) = 0;
    virtual void showTwoButtonAlertWithTips(const std::string& text, const std::string& title,
                                            const std::string& defaultButton,
                                            const std::string& alternateButton, Handler handler) = 0;
};

}  // namespace ko
