#include "Biz/Util/DesktopOpen.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Subprocess.h"

#include <system_error>
#include <thread>

namespace ko {

bool openWithDesktop(const std::string& target) {
    try {
        std::thread([target] {
            const auto result = Subprocess::run({"xdg-open", target});
            if (!result.started())
                KO_LOG(LogHelper::kWarning, "xdg-open could not start: " + result.startError);
            else if (result.exitStatus != 0)
                KO_LOG(LogHelper::kWarning, "xdg-open failed for \"" + target + "\": " + result.output);
        }).detach();
    } catch (const std::system_error& e) {
        KO_LOG(LogHelper::kError, std::string("xdg-open: no thread: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace ko
