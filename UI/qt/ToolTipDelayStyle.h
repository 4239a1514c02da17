// ko::ToolTipDelayStyle: the application's style with the tool-tip delay
// taken from the user default "NSInitialToolTipDelay" (milliseconds), read
// anew at every query so a changed value applies to the next tool tip. A
// missing or non-numeric value leaves the base style's delay.
//
// Thread affinity: GUI thread only, as every QStyle.
#pragma once

#include <QProxyStyle>

namespace ko {

class UserDefaults;

class ToolTipDelayStyle : public QProxyStyle {
public:
    static constexpr const char* kDelayKey = "NSInitialToolTipDelay";

    // Takes ownership of `base` (null: the application's default style);
    // `defaults` must outlive the style.
    ToolTipDelayStyle(QStyle* base, UserDefaults& defaults);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    UserDefaults& m_defaults;
};

}  // namespace ko
