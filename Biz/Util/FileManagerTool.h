// ko::FileManagerTool: a copy that replaces whatever is at the destination.
// Class operations only; no state.
//
// Thread affinity: stateless; safe from any thread.
#pragma once

#include <string>

namespace ko {

class FileManagerTool {
public:
    FileManagerTool() = delete;

    // Copies `from` to `to`, removing what was at `to` first and creating
    // its folder when missing; failures are logged. False for an empty path
    // or a failed copy. Paths compare exactly (letter case counts); a
    // destination that is the source itself, by name or by another path to
    // the same file, is left alone and answers true.
    static bool copyFile(const std::string& from, const std::string& to);
};

}  // namespace ko
