// ko::IKoBMImageManager: the picture store of the signed-in user's context, as
// the characters use it to find and fetch portraits. The images subsystem
// implements it; until it exists, tests hand in fakes through the slot below.
//
// Thread affinity: implementations answer from any thread; completions may
// come on any thread.
#pragma once

#include "platform/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class IKoBMImageManager {
public:
    using PathCallback = std::function<void(const std::optional<std::string>& path, const Error& error)>;

    virtual ~IKoBMImageManager() = default;

    // The application's own picture of that name (extension "jpg", then "gif",
    // then "png"), else the file of that name in the user's "/heads" folder
    // (which need not exist).
    virtual std::optional<std::string> getHeadResourcePath(const std::string& resourceId) = 0;
    // Fetches the picture from the image server into "/heads" and completes
    // with its path, or with an error ("downloadHeadResource url empty", -1
    // for an empty id). An id already queued is dropped and never completes.
    virtual void downloadHeadResource(const std::string& resourceId, PathCallback callback) = 0;
    // Fetches the URL over HTTP into "/heads" under the MD5 of the URL; a file
    // already there with bytes in it completes at once.
    virtual void downloadHeadResourceWithHttp(const std::string& url, PathCallback callback) = 0;
    // The path of a picture shipped with the application ("todo_appcenter.png"),
    // or none.
    virtual std::optional<std::string> builtInPicturePath(const std::string& fileName) = 0;
};

// The picture store of the signed-in user, or null before one is set.
std::shared_ptr<IKoBMImageManager> headPictureStore();
void setHeadPictureStore(std::shared_ptr<IKoBMImageManager> store);

}  // namespace ko
