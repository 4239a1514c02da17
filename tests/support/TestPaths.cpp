// Where the checkout and the build folder are. The only test source that is
// compiled with their paths (KO_SOURCE_DIR, KO_BUILD_DIR): every other source
// stays free of them, so a clone in another folder finds it in the compiler
// cache.
#include "support/TestEnvironment.h"

namespace kotest {

std::string sourcePath(const std::string& relative) {
    return std::string(KO_SOURCE_DIR) + "/" + relative;
}

std::string buildPath(const std::string& relative) {
    return std::string(KO_BUILD_DIR) + "/" + relative;
}

}  // namespace kotest
