// ko::MainQueue: the serial queue of the main thread.
//
// Its blocks run on the main thread, in order. How they get there is the
// poster's business: the application installs one that posts into its UI
// event loop; until then (tests, test peers, command-line programs) blocks
// wait in a built-in loop that the main thread pumps with runUntil(). The main
// thread is the process's first thread unless a program adopts another one
// before it starts pumping. Every call is safe from any thread except
// runUntil(), which only the main thread may call.
//
// Thread affinity: the main thread runs its blocks; every call is safe from any
// thread except runUntil(), which only the main thread may call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace ko {

class MainQueue {
public:
    using Block = std::function<void()>;
    // Hands one job to the main thread's event loop; the job must run there, once.
    using Poster = std::function<void(std::function<void()> job)>;

    static constexpr const char* kLabel = "main";

    // The main queue itself, for code that takes any SerialQueue.
    static const std::shared_ptr<SerialQueue>& queue();

    // As SerialQueue: on the main thread async runs in place and sync runs in
    // place (logging an error); from elsewhere sync waits for the main thread.
    static void async(Block block) { queue()->async(std::move(block)); }
    static void post(Block block) { queue()->post(std::move(block)); }
    static void sync(const Block& block) { queue()->sync(block); }
    static void after(Clock::Duration delay, Block block) { queue()->after(delay, std::move(block)); }

    static bool isMainThread();
    // Makes the calling thread the main thread (for programs whose loop runs elsewhere).
    static void adoptCurrentThreadAsMain();

    // Installs the poster; an empty one returns to the built-in loop. Jobs still
    // waiting in the built-in loop are handed to the new poster, in order.
    static void setPoster(Poster poster);

    // Runs main-queue blocks on the calling (main) thread until `done` answers
    // true or `timeout` of real time has passed; answers `done()`. `done` is
    // checked between jobs and at least every few milliseconds while idle.
    // Only the built-in loop is pumped here; from another thread nothing runs
    // and an error is logged.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    friend class SerialQueue;
    static void scheduleDrain(std::function<void()> drainJob);
};

}  // namespace ko
