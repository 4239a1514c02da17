// Runs every fuzz target compiled into this binary over its seed corpus and
// over inputs derived from the seeds (truncations, single-byte flips), so a
// crash the fuzzer once found stays found. A target must not crash or hang on
// any input; its return value is ignored.
#include "fuzz/FuzzTarget.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::filesystem::path seedFolderOf(const std::string& target) {
    return std::filesystem::path(kotest::sourcePath("fuzz/corpus")) / target;
}

std::vector<std::string> seedsOf(const std::string& target) {
    std::vector<std::string> seeds{std::string()};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(seedFolderOf(target), ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

void run(kofuzz::Entry entry, const std::string& input) {
    entry(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Without this the test below would pass over an empty registry (the targets
// not linked in) or a target whose seed folder is missing or empty (a
// misspelt name): it would then run nothing but the empty input.
TEST(FuzzSeedsTest, EveryRegisteredTargetHasSeeds) {
    ASSERT_FALSE(kofuzz::registry().empty()) << "no fuzz target is linked into this binary";
    for (const auto& [name, entry] : kofuzz::registry()) {
        SCOPED_TRACE(name);
        const std::filesystem::path dir = seedFolderOf(name);
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
        std::size_t files = 0;
        for (const auto& seed : std::filesystem::directory_iterator(dir))
            if (seed.is_regular_file()) ++files;
        EXPECT_GE(files, 1u) << dir << " holds no seed";
    }
}

TEST(FuzzSeedsTest, EveryTargetSurvivesItsSeedsAndTheirNeighbours) {
    ASSERT_FALSE(kofuzz::registry().empty());
    for (const auto& [name, entry] : kofuzz::registry()) {
        SCOPED_TRACE(name);
        for (const std::string& seed : seedsOf(name)) {
            run(entry, seed);
            for (std::size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64)
                run(entry, seed.substr(0, cut));
            for (std::size_t i = 0; i < seed.size(); i += 1 + seed.size() / 64) {
                for (unsigned char flip : {0x00, 0x0A, 0x20, 0x3A, 0xFF}) {
                    std::string mutated = seed;
                    mutated[i] = static_cast<char>(flip);
                    run(entry, mutated);
                }
            }
        }
    }
}

}  // namespace
