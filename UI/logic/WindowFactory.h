// ko::WindowFactory: the standard IWindowFactory: an explicit table from class
// name to maker, holding a placeholder for each controller whose subsystem is
// not built yet. A subsystem that lands replaces its row with its own class.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/IWindowFactory.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ko {

class WindowFactory final : public IWindowFactory {
public:
    using Maker = std::function<std::shared_ptr<IWindowController>()>;

    WindowFactory();

    // Null, with an ERROR line, for a name the table does not hold.
    std::shared_ptr<IWindowController> makeWindowController(const std::string& name) override;
    // The class names the table holds, sorted.
    std::vector<std::string> names() const;

private:
    std::map<std::string, Maker, std::less<>> m_makers;
};

}  // namespace ko
