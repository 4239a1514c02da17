// ko::FileHelper: the file operations many subsystems share: sizes and free
// space, existence, copying, moving and saving with one rule for name
// clashes, streamed MD5 and CRC-32 digests a caller can cancel, the Base64
// form of an MD5 text, a small JPEG thumbnail, and showing a file in the file
// manager. Class operations only; no state.
//
// Paths are plain file-system paths handed to system calls as they are: no
// shell ever sees one, so quotes, blanks, ";" or "$" in a name are just part
// of the name. Failures come back as results (0, none, false, "" for a
// cancelled digest) or through the completion's error; nothing is thrown.
//
// Thread affinity: stateless; safe from any thread. The digests read the file
// on the caller's thread (callers run them on background queues); completions
// run on the caller's thread before the operation returns.
#pragma once

#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

// One digest, driven by hashOfFileAtPath(): initialise the state, feed it
// bytes, write `digestLength` bytes of digest. A function answering false
// fails the digest (no text).
struct FileHashComputationContext {
    bool (*initialize)(void* state) = nullptr;
    bool (*update)(void* state, const void* data, std::size_t length) = nullptr;
    bool (*finalize)(unsigned char* digest, void* state) = nullptr;
    std::uint64_t digestLength = 0;  // bytes: 16 for MD5, 4 for CRC-32
    void* state = nullptr;
};

class FileHelper {
public:
    // The final path, or the error; exactly one of the two is set.
    using Completion = std::function<void(std::optional<std::string> path, std::optional<Error> error)>;
    // Asked before every read of a digest; true stops it.
    using CancelAction = std::function<bool()>;
    // Shows a path in the file manager; answers whether it could ask.
    using Opener = std::function<bool(const std::string& path)>;

    static constexpr const char* kFromPathNotExistDomain = "frompath file not exist";
    static constexpr const char* kCreateToPathDirFailedDomain = "create topath dir failed";
    // Bytes per read of the streamed digests: one fixed buffer, any file size.
    static constexpr std::size_t kHashReadSize = 4096;
    // The box the thumbnail fits in, in pixels.
    static constexpr int kThumbSide = 48;

    FileHelper() = delete;

    // Size in bytes of the file (a "file://" text is taken as its path); 0,
    // with a log line, when it is missing, unreadable, not a file, or empty.
    static std::int64_t getFileSize(const std::string& path);
    // Bytes free to this user on the volume that holds the path; 0 when unknown.
    static std::int64_t getPathFreeSize(const std::string& path);
    // Whether the extension, in lower case, is "command" or "terminal".
    static bool isRunableFile(const std::string& path);

    // Copy, move, or write `data` atomically to `toPath`. A missing source
    // completes with kFromPathNotExistDomain (-1), a destination folder that
    // cannot be made with kCreateToPathDirFailedDomain (-1). When something is
    // at the destination it is replaced with `overwrite`, else the first free
    // reNameToPath() variant is used; the completion gets the final path. A
    // failure completes with the error that caused it. A save never loses the
    // old destination to a failed write. A source copied or
    // moved onto itself with `overwrite` is left alone and completes with its
    // path. The completion may be empty.
    static void copyFileFromPath(const std::string& fromPath, const std::string& toPath, bool overwrite,
                                 const Completion& callback);
    static void cutFileFromPath(const std::string& fromPath, const std::string& toPath, bool overwrite,
                                const Completion& callback);
    static void saveDataToPath(std::string_view data, const std::string& toPath, bool overwrite,
                               const Completion& callback);

    // The first of "<base>-1.<ext>" ... "<base>-10000.<ext>" ("<base>-<i>"
    // without extension) in the same folder where nothing exists; the path
    // itself when all are taken.
    static std::string reNameToPath(const std::string& path);
    // Whether anything exists there (a "file://" text is taken as its path).
    static bool isExistsAtPath(const std::string& path);
    // Whether the file exists and its upper-case MD5 text equals `md5` exactly.
    static bool isFileMd5Exists(const std::string& md5, const std::string& path);
    // The path without its last component ("/a/b" -> "/a", "/a" -> "/", "a" -> "").
    static std::string directoryAtPath(const std::string& path);
    // Removes the item with its contents; false with the error when nothing
    // was there or it could not be removed.
    static bool removeItemAtPath(const std::string& path, Error* error);
    // Creates the folder with its parents; true when it is a folder afterwards.
    static bool createDirectoryAtPath(const std::string& path, Error* error);

    // 32 lower-case hexadecimal digits.
    static std::string Md5(std::string_view data);
    // Upper-case hexadecimal digests of the file, read kHashReadSize bytes at
    // a time; none when it cannot be opened or a read fails (a folder, say);
    // "" when the cancel action said stop.
    static std::optional<std::string> md5HashOfFileAtPath(const std::string& path);
    static std::optional<std::string> md5HashOfFileAtPath(const std::string& path,
                                                          const CancelAction& cancel);
    static std::optional<std::string> crc32OfFileAtPath(const std::string& path, const CancelAction& cancel);
    static std::optional<std::string> hashOfFileAtPath(const std::string& path,
                                                       FileHashComputationContext& context);
    static std::optional<std::string> hashOfFileAtPath(const std::string& path,
                                                       FileHashComputationContext& context,
                                                       const CancelAction& cancel);

    // The Base64 text of the bytes an MD5 hexadecimal text spells (either
    // case; a trailing odd digit is ignored); none when it holds anything but
    // hexadecimal digits.
    static std::optional<std::string> md5ToBmd5(const std::string& md5);
    // JPEG of the image drawn inside kThumbSide x kThumbSide keeping its
    // shape (at least one pixel each way), through the installed image codec;
    // none without a codec or when the bytes are no image.
    static std::optional<std::string> imageThumb(const std::string& image);

    // Shows the file (a path or a "file://" text) when it exists and answers
    // true; else its folder when that exists, true; else hands the path to
    // the opener anyway and answers false.
    static bool activeFileUrlOnFinder(const std::string& fileUrl, const Opener& opener = revealWithXdgOpen);
    // The desktop's opener: runs "xdg-open" on the folder (the path itself
    // when it is a folder, else the folder holding it) in the background.
    static bool revealWithXdgOpen(const std::string& path);
};

}  // namespace ko
