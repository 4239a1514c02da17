// ko-crash-child MODE CRASHFILE: sets up crash capture writing to CRASHFILE
// (no delegate), then fails the way MODE says, so the crash tests can check
// the signal the child died of and the report it left:
//   null-write     writes through a null pointer (SIGSEGV)
//   bus-error      reads a mapped page past the end of its file (SIGBUS)
//   stack-main     overflows the main thread's stack (SIGSEGV)
//   stack-worker   overflows the stack of a worker-pool thread (SIGSEGV)
//   abort          calls abort() (SIGABRT)
//   divide         divides an integer by zero (SIGFPE)
//   trap           runs an illegal instruction (SIGILL)
//   uncaught       throws a ko::Exception nobody catches (SIGABRT)
//   uncaught-std   throws a std::runtime_error nobody catches (SIGABRT)
//   uncaught-delegate  as uncaught, with a delegate that writes the name of
//                  the exception to CRASHFILE.delegate (SIGABRT)
//   exit           exits with status 0 (nothing to report)
//   setup-twice    sets up a second time and exits 0 when that was refused
// A dedicated program rather than the test binary re-run: the child must
// hold nothing but the capture under test (no test framework, no handlers of
// its own), and it must not share the test process's state.
#include "Biz/Framework/MackoExceptionHandler.h"
#include "platform/Exception.h"
#include "platform/WorkerPool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Records what it is handed in a file of its own, so the test can tell its
// report from the built-in one.
class CrashChildDelegate : public ko::IExceptionDelegate {
public:
    explicit CrashChildDelegate(std::string path) : m_path(std::move(path)) {}
    void handleUncaughtException(const ko::Exception& exception) override {
        if (FILE* file = std::fopen(m_path.c_str(), "w")) {
            std::fprintf(file, "%s: %s\n", exception.name().c_str(), exception.reason().c_str());
            std::fclose(file);
        }
    }
    void uploadCrashReport(const std::filesystem::path&) override {}

private:
    const std::string m_path;
};

// Each level keeps a buffer the compiler cannot drop, so the recursion
// cannot become a loop and does run off the end of the stack.
int overflowStack(int depth) {
    volatile char buffer[1024];
    buffer[0] = static_cast<char>(depth);
    if (depth < 0) return 0;  // never: keeps the recursion from looking endless to the compiler
    return overflowStack(depth + 1) + buffer[0];
}

// Out of the undefined-behaviour sanitizer's reach, so the division does trap.
// A store through a null pointer, left to the processor: the undefined-behaviour
// sanitizer would otherwise stop the child before the signal.
__attribute__((no_sanitize("undefined"))) void writeThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

__attribute__((no_sanitize("undefined"))) int divideByZero() {
    volatile int dividend = 7;  // volatile too: 1 / x may be folded into a comparison
    volatile int zero = 0;
    return dividend / zero;
}

void busError(const std::string& crashFile) {
    const std::string path = crashFile + ".bus";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    // A page mapped over an empty file: touching it is a bus error.
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) return;
    std::printf("%d\n", page[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ko-crash-child MODE CRASHFILE\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string crashFile = argv[2];
    std::shared_ptr<ko::IExceptionDelegate> delegate;
    if (mode == "uncaught-delegate") delegate = std::make_shared<CrashChildDelegate>(crashFile + ".delegate");
    if (!ko::MackoExceptionHandler::setupExceptionHandler(crashFile, delegate)) return 3;

    if (mode == "null-write") {
        writeThroughNull();
    } else if (mode == "bus-error") {
        busError(crashFile);
    } else if (mode == "stack-main") {
        return overflowStack(0);
    } else if (mode == "stack-worker") {
        ko::WorkerPool::shared().post([] { overflowStack(0); });
        for (;;) ::pause();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "divide") {
        std::printf("%d\n", divideByZero());
    } else if (mode == "trap") {
        __builtin_trap();
    } else if (mode == "uncaught" || mode == "uncaught-delegate") {
        throw ko::Exception("CrashChildException", "thrown on purpose");
    } else if (mode == "uncaught-std") {
        throw std::runtime_error("thrown on purpose");
    } else if (mode == "exit") {
        return 0;
    } else if (mode == "setup-twice") {
        return ko::MackoExceptionHandler::setupExceptionHandler(crashFile) ? 5 : 0;
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 4;  // the failure did not end the process
}
