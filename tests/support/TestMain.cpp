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

namespace kotest {
namespace {
std::filesystem::path g_root;
}

const std::filesystem::path& dataRoot() {
    return g_root;
}

}  // namespace kotest

namespace {

class TempRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zantoko-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        kotest::g_root = pattern;
        setenv("ZANTOKO_DATA_ROOT", pattern.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        if (!std::getenv("KO_KEEP_TEST_DATA")) std::filesystem::remove_all(kotest::g_root, ec);
    }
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
