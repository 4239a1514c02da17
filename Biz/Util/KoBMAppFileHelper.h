// ko::KoBMAppFileHelper: the per-user folder operations every subsystem that
// keeps files asks for its folder. Implemented by KoBMFileContext (one root,
// one user) and KoBMAppFileManager, which forwards to its context.
//
// Folder names follow KoBMFileStrategy: "/db" and "db" are the same folder,
// several components go deeper, an empty name is the part itself, and a name
// with a "." or ".." component is refused (nothing is created or removed and
// the operation answers nothing).
//
// Thread affinity: implementations are safe from any thread.
#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>

namespace ko {

class KoBMAppFileHelper {
public:
    virtual ~KoBMAppFileHelper() = default;

    // The shared (<root>/Share/<name>) or per-user (<root>/User/<id>/<name>)
    // folder, created with its parents when missing; none when it does not
    // exist afterwards, with the file system's error in `error` when creating
    // failed.
    virtual std::optional<std::string> createShareDirectoryIfNotExitsWithPath(const std::string& name,
                                                                              Error* error) = 0;
    virtual std::optional<std::string> createUserDirectoryIfNotExitsWithPath(const std::string& name,
                                                                             Error* error) = 0;
    // Removes the folder with its contents; answers its path only when
    // something is still there afterwards (none: the folder is gone).
    virtual std::optional<std::string> removeShareDirectoryWithPath(const std::string& name,
                                                                    Error* error) = 0;
    virtual std::optional<std::string> removeUserDirectoryWithPath(const std::string& name, Error* error) = 0;
    // The folder's path when it exists; nothing is created.
    virtual std::optional<std::string> getAbsoluteSharePath(const std::string& name) = 0;
    virtual std::optional<std::string> getAbsoluteUserPath(const std::string& name) = 0;
    // "<root>/User/<id>/<name>/", with the trailing "/", whether or not it
    // exists; none without a root or for a refused name.
    virtual std::optional<std::string> getKoUserPath(const std::string& name) = 0;
    // "<root>/User/<id>/emotions", whether or not it exists; none without a root.
    virtual std::optional<std::string> getKoDocPath() = 0;
};

}  // namespace ko
