// Shared main of every test binary: before any test runs, point
// ZANTOKO_DATA_ROOT at a fresh temporary folder (removed at exit), so no test
// ever touches the real user folders. ZANTOKO_DEPLOYMENT_FILE is set by CTest;
// when a binary is run by hand it falls back to tests/data/deployment.json.
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace kotest {
namespace {
std::filesystem::path g_root;
}

const std::filesystem::path& dataRoot() {
    return g_root;
}

}  // namespace kotest

namespace {

pid_t g_rootOwner = 0;

// Removes the data root of the process that made it. Also runs at exit, since
// a death test's child ends with exit() and never reaches TearDown; a forked
// child shares its parent's root and leaves it alone.
void removeTempRoot() {
    if (getpid() != g_rootOwner || kotest::g_root.empty() || std::getenv("KO_KEEP_TEST_DATA")) return;
    std::error_code ec;
    std::filesystem::remove_all(kotest::g_root, ec);
}

class TempRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantoko-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        kotest::g_root = pattern;
        g_rootOwner = getpid();
        std::atexit(removeTempRoot);
        setenv("ZANTOKO_DATA_ROOT", pattern.c_str(), 1);
    }
    void TearDown() override { removeTempRoot(); }
};

}  // namespace

int main(int argc, char** argv) {
    // CTest sets the deployment file; a binary run by hand gets the test copy too.
    setenv("ZANTOKO_DEPLOYMENT_FILE", kotest::sourcePath("tests/data/deployment.json").c_str(),
           /*overwrite=*/0);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TempRootEnvironment);
    return RUN_ALL_TESTS();
}
