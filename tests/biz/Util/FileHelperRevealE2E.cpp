// Showing a file in the file manager runs the desktop's "xdg-open". A stand-in
// xdg-open on PATH records the one argument it gets, so the test sees exactly
// what the real one would: the folder, as a single argument, however odd its
// name.
#include "Biz/Util/FileHelper.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace ko {
namespace {

namespace fs = std::filesystem;

class FileHelperRevealPath {
public:
    explicit FileHelperRevealPath(const fs::path& bin) {
        const char* old = std::getenv("PATH");
        m_old = old ? old : "";
        ::setenv("PATH", (bin.string() + ":" + m_old).c_str(), 1);
    }
    ~FileHelperRevealPath() { ::setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// The recorded argument once the stand-in has finished; empty on time-out.
std::string fileHelperRevealWait(const fs::path& record) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(record)) {
            std::ifstream in(record, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            return content.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(FileHelperRevealE2E, XdgOpenGetsTheFolderAsOneArgument) {
    const auto base = kotest::dataRoot() / "FileHelperRevealE2E";
    const auto bin = base / "bin";
    const auto record = base / "argument";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n"
               << "[ $# -eq 1 ] || exit 3\n"
               << "printf '%s' \"$1\" > '" << record.string() << ".part' && mv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);

    const auto folder = base / "it's \"odd\"; $(touch pwned) `id` & x";
    fs::create_directories(folder);
    std::ofstream(folder / "run me.sh") << "#!/bin/sh\ntouch ran\n";

    FileHelperRevealPath path(bin);
    for (const auto& shown : {folder / "run me.sh", folder}) {
        SCOPED_TRACE(shown.string());
        fs::remove(record);
        EXPECT_TRUE(FileHelper::activeFileUrlOnFinder(shown));
        EXPECT_EQ(fileHelperRevealWait(record), folder.string());
    }
    EXPECT_FALSE(fs::exists(base / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
}  // namespace ko
