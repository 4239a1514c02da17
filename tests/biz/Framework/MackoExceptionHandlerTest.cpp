#include "Biz/Framework/MackoExceptionHandler.h"

#include "platform/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

class MackoRecordingDelegate : public ko::IExceptionDelegate {
public:
    void handleUncaughtException(const ko::Exception&) override {}
    void uploadCrashReport(const std::filesystem::path& path) override {
        std::lock_guard lock(m_lock);
        m_uploads.push_back(path);
        m_changed.notify_all();
    }
    std::vector<std::filesystem::path> waitForUploads(std::size_t count) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_uploads.size() >= count; });
        return m_uploads;
    }
    std::vector<std::filesystem::path> uploads() {
        std::lock_guard lock(m_lock);
        return m_uploads;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::filesystem::path> m_uploads;
};

TEST(MackoExceptionHandlerTest, TheEarlierReportIsOfferedForUploadTwentySecondsLater) {
    auto clock = std::make_shared<ko::ManualClock>();
    auto delegate = std::make_shared<MackoRecordingDelegate>();
    ko::MackoExceptionHandler::scheduleCrashReportUpload(delegate, "/crash/zantomacko", clock);

    clock->advance(std::chrono::seconds(19));
    EXPECT_TRUE(delegate->uploads().empty());
    clock->advance(std::chrono::seconds(1));
    const auto uploads = delegate->waitForUploads(1);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0], "/crash/zantomacko");
}

TEST(MackoExceptionHandlerTest, WithoutADelegateNothingIsScheduled) {
    auto clock = std::make_shared<ko::ManualClock>();
    ko::MackoExceptionHandler::scheduleCrashReportUpload(nullptr, "/crash/zantomacko", clock);
    EXPECT_EQ(clock->pendingTimerCount(), 0u);
}

}  // namespace
