// ko::KoBMFileStrategy: the two paths of one named folder under a root, in
// the part shared by every account (<root>/Share/<name>) and in the part of
// one user (<root>/User/<id>/<name>), and the folder operations on them.
//
// The name is appended component by component: a leading "/", doubled or
// trailing "/" make no difference ("/db" and "db" are the same folder), several
// components ("db/App/7") go deeper, and an empty name denotes the part itself.
// A name with a "." or ".." component would leave the part; it is refused and
// both paths stay empty, as they do without a root. Empty paths exist nowhere
// and every operation on them fails or answers nothing. The paths are computed
// once, at construction.
//
// Thread affinity: an immutable value; safe from any thread.
#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>

namespace ko {

class KoBMFileStrategy {
public:
    KoBMFileStrategy(std::string rootPath, std::string userName, std::string dirName);

    const std::string& rootPath() const { return m_rootPath; }
    const std::string& userName() const { return m_userName; }
    const std::string& dirName() const { return m_dirName; }
    // <root>/Share/<name>; empty without a root or for a refused name.
    const std::string& pathInShare() const { return m_pathInShare; }
    // <root>/User/<id>/<name>; empty without a root or for a refused name.
    const std::string& pathInUser() const { return m_pathInUser; }

    // The name as relative components joined by "/" ("" for the part
    // itself); none when a component is "." or "..".
    static std::optional<std::string> componentsOf(const std::string& dirName);

    // Whether anything (a folder, a file, a link) exists at `path`.
    static bool isPathExist(const std::string& path);
    // True when something exists there already; otherwise creates the folder
    // with every missing parent and answers whether that worked, the file
    // system's error going to `error` when it did not.
    static bool createDirectory(const std::string& path, Error* error);
    // True when nothing exists there; otherwise removes it with its contents
    // and answers whether that worked, with the error as above.
    static bool removeDirectory(const std::string& path, Error* error);

    bool createDirectoryInShare(Error* error) const;
    bool createDirectoryInUser(Error* error) const;
    bool removeDirectoryInShare(Error* error) const;
    bool removeDirectoryInUser(Error* error) const;
    // pathInShare() / pathInUser() when something exists there; none otherwise.
    std::optional<std::string> pathForShare() const;
    std::optional<std::string> pathForUser() const;

private:
    std::string m_rootPath;
    std::string m_userName;
    std::string m_dirName;
    std::string m_pathInShare;
    std::string m_pathInUser;
};

}  // namespace ko
