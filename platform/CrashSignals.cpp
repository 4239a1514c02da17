// The fatal-signal handler and the report writer. The handler may run on any
// thread at any moment, with locks held and the heap in any state, so from
// the first line of onFatalSignal() on nothing here allocates, locks, throws
// or calls into code that might: the report is formatted into a buffer on the
// (alternate) stack and leaves through write(2) and rename(2). Everything
// that needs more (the paths, the open descriptor, the unwinder) is made
// ready by install().
//
// One report per process: the first thread to fail claims the writer; a
// second failing thread waits up to two seconds for that report to be done
// before it lets its own signal end the process, and a fault inside the
// handler itself ends the process at once.
#include "platform/CrashSignals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace ko {
namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kAltStackBytes = 64 * 1024;

// Set once by install(), read by the handler.
int g_reportFd = -1;
char g_pendingPath[PATH_MAX];
char g_crashPath[PATH_MAX];
std::atomic<bool> g_installed{false};
// The thread id of the one writer (0: nobody yet), and whether its report is complete.
std::atomic<long> g_writerTid{0};
std::atomic<bool> g_reportDone{false};

static_assert(std::atomic<long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "UNKNOWN";
    }
}

// A fixed buffer that formats without allocating; text past its end is dropped.
class ReportBuffer {
public:
    void text(std::string_view s) {
        for (char c : s) put(c == '\n' || c == '\r' ? ' ' : c);
    }
    void line(std::string_view s) {
        text(s);
        put('\n');
    }
    void decimal(long long value) {
        char digits[24];
        int n = 0;
        unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (value < 0) put('-');
        while (n > 0) put(digits[--n]);
    }
    void hex(std::uintptr_t value) {
        char digits[2 * sizeof value];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value != 0);
        put('0');
        put('x');
        while (n > 0) put(digits[--n]);
    }
    void frames(void* const* frames, int count) {
        text("frames ");
        decimal(count);
        put('\n');
        for (int i = 0; i < count; ++i) {
            hex(reinterpret_cast<std::uintptr_t>(frames[i]));
            put('\n');
        }
    }
    void commonFacts() {
        text("pid ");
        decimal(::getpid());
        put('\n');
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        text("time ");
        decimal(now.tv_sec);
        put('\n');
    }
    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void put(char c) {
        if (m_size < sizeof m_data) m_data[m_size++] = c;
    }
    char m_data[8192];
    std::size_t m_size = 0;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Appends the process's memory map, so raw addresses can be matched to modules.
void appendMemoryMap(int fd) {
    static constexpr char kHeader[] = "maps\n";
    writeAll(fd, kHeader, sizeof kHeader - 1);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !writeAll(fd, chunk, static_cast<std::size_t>(n))) break;
    }
    ::close(maps);
}

// Replaces the pending file's content by the report and moves it onto the crash file.
bool publishReport(const ReportBuffer& report) {
    if (g_reportFd < 0) return false;
    if (::lseek(g_reportFd, 0, SEEK_SET) != 0 || ::ftruncate(g_reportFd, 0) != 0) return false;
    if (!writeAll(g_reportFd, report.data(), report.size())) return false;
    appendMemoryMap(g_reportFd);
    return ::rename(g_pendingPath, g_crashPath) == 0;
}

long currentTid() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// Claims the writer for this thread; false when another thread (or this one, re-entering) holds it.
bool claimWriter() {
    long expected = 0;
    return g_writerTid.compare_exchange_strong(expected, currentTid());
}

void restoreDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (claimWriter()) {
        ReportBuffer report;
        report.text("crash signal ");
        report.decimal(signal);
        report.text(" ");
        report.line(signalName(signal));
        report.text("fault address ");
        report.hex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
        report.line("");
        report.commonFacts();
        void* frames[CrashSignals::kMaxFrames];
        report.frames(frames, ::backtrace(frames, CrashSignals::kMaxFrames));
        publishReport(report);
        g_reportDone.store(true);
    } else if (g_writerTid.load() != currentTid()) {
        // Another thread is writing the report: let it finish before this signal ends the process.
        for (int i = 0; i < 200 && !g_reportDone.load(); ++i) {
            const timespec tenMs{0, 10 * 1000 * 1000};
            ::nanosleep(&tenMs, nullptr);
        }
    }
    // Once the handler returns, the signal (pending, or the faulting
    // instruction run again) meets the default action and ends the process.
    restoreDefaultAction(signal);
    ::raise(signal);
    errno = savedErrno;
}

// The calling thread's alternate stack; released when the thread ends.
struct ThreadAltStack {
    void* memory = nullptr;
    ~ThreadAltStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAltStackBytes);
    }
};

Error errnoError(int code, const std::string& what, int err) {
    return Error(CrashSignals::kErrorDomain, code, what + ": " + std::strerror(err));
}

}  // namespace

void CrashSignals::installAltStackForThisThread() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    thread_local ThreadAltStack stack;
    if (stack.memory) return;
    void* memory =
        ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t mine{};
    mine.ss_sp = memory;
    mine.ss_size = kAltStackBytes;
    if (::sigaltstack(&mine, nullptr) != 0) {
        ::munmap(memory, kAltStackBytes);
        return;
    }
    stack.memory = memory;
}

Error CrashSignals::install(const std::filesystem::path& crashFile) {
    if (g_installed.load()) return Error(kErrorDomain, 1, "crash capture is installed already");
    const std::string crash = crashFile.string();
    const std::string pending = crash + kPendingSuffix;
    if (crash.empty() || pending.size() >= sizeof g_pendingPath)
        return Error(kErrorDomain, 2, "unusable crash file path \"" + crash + "\"");
    std::error_code ec;
    if (crashFile.has_parent_path()) std::filesystem::create_directories(crashFile.parent_path(), ec);
    if (ec) return Error(kErrorDomain, 3, "cannot make the crash folder: " + ec.message());
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errnoError(4, "cannot open \"" + pending + "\"", errno);
    if (g_installed.exchange(true)) {
        ::close(fd);
        return Error(kErrorDomain, 1, "crash capture is installed already");
    }
    std::memcpy(g_crashPath, crash.c_str(), crash.size() + 1);
    std::memcpy(g_pendingPath, pending.c_str(), pending.size() + 1);
    g_reportFd = fd;

    // The first backtrace() loads the unwinder library; the handler must not be the one to do it.
    void* warmUp[4];
    (void)::backtrace(warmUp, 4);
    installAltStackForThisThread();

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
    return {};
}

bool CrashSignals::isInstalled() {
    return g_installed.load();
}

bool CrashSignals::writeExceptionReport(std::string_view name, std::string_view reason,
                                        const std::vector<void*>& frames) {
    if (!g_installed.load() || !claimWriter()) return false;
    ReportBuffer report;
    report.text("crash exception ");
    report.line(name);
    report.text("reason ");
    report.line(reason);
    report.commonFacts();
    const int count = static_cast<int>(std::min<std::size_t>(frames.size(), kMaxFrames));
    report.frames(frames.data(), count);
    const bool written = publishReport(report);
    g_reportDone.store(true);
    return written;
}

void CrashSignals::abortWithoutReport() {
    restoreDefaultAction(SIGABRT);
    std::abort();
}

}  // namespace ko
