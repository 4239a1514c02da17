// ko::ZipHelper: packs files and folders into archives (log archives for
// upload, crash reports), with libarchive and without any shell or tool.
//
// Both calls write into a temporary file beside the archive and rename it into
// place only once the archive is complete, so a failure leaves no archive and
// no partial file, and an archive already at that path stays until then.
// Symbolic links are stored as links, never followed.
//
// Thread affinity: stateless; safe from any thread; both calls block the
// caller for the time of the packing.
#pragma once

#include <string>

namespace ko {

class ZipHelper {
public:
    ZipHelper() = delete;

    // A zip archive of `sourcePath`: a file becomes one entry under its name;
    // a folder gives its contents (hidden entries included) at the archive's
    // root. True when the archive is complete at `targetPath`.
    static bool zipSourcePath(const std::string& sourcePath, const std::string& targetPath);
    // A gzip-compressed tar of the folder's visible entries: names at the top
    // that begin with "." are left out (what is inside a visible folder goes
    // in whole), and so is the archive itself when it lies in the folder.
    // A missing folder, or one with no visible entry, gives false.
    static bool zipFolder(const std::string& folderPath, const std::string& toFile);
};

}  // namespace ko
