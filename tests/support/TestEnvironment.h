// What the shared test main sets up for every test process.
#pragma once

#include <filesystem>

namespace kotest {

// The temporary folder ZANTOKO_DATA_ROOT points at during this test process.
const std::filesystem::path& dataRoot();

}  // namespace kotest
