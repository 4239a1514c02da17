// The tool-tip delay from the user defaults; every other hint is the base
// style's.
#include "UI/qt/ToolTipDelayStyle.h"

#include "platform/UserDefaults.h"

#include <limits>

namespace ko {

ToolTipDelayStyle::ToolTipDelayStyle(QStyle* base, UserDefaults& defaults)
    : QProxyStyle(base), m_defaults(defaults) {}

int ToolTipDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) {
        const auto value = m_defaults.object(kDelayKey);
        if (value && value->is_number()) {
            const double ms = value->get<double>();
            if (ms >= 0 && ms <= std::numeric_limits<int>::max()) return static_cast<int>(ms);
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace ko
