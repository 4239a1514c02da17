// What the shared test main sets up for every test process, and where the
// checkout and the build folder of this test binary are.
#pragma once

#include <filesystem>
#include <string>

namespace kotest {

// The temporary folder ZANTOKO_DATA_ROOT points at during this test process.
const std::filesystem::path& dataRoot();

// "<checkout>/<relative>": test data, seed corpora, sample files, scripts.
std::string sourcePath(const std::string& relative);

// "<build folder>/<relative>": the programs built beside the tests.
std::string buildPath(const std::string& relative);

}  // namespace kotest
