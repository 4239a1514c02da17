// ko::DataMigrationController: the two one-time moves of local files at
// start-up, before anything else is loaded.
//
// - The data migration moves "User" and "Share" from the old base folder
//   (ZantoMacKo in the Documents folder) into the new base folder. Nothing
//   already in the new base folder is deleted: "Share" is renamed when the
//   target is absent, otherwise each entry the target lacks is moved and the
//   rest left; anything left behind is outcome 2 with a description, which
//   is reported to statistics ("data_migration") once after the next login.
// - The share-images move moves the entries of "share_msg_images" in the
//   cache base folder, except hidden ones, into "Share/share_msg_images"
//   there (same names overwritten), and removes the old folder when nothing
//   is left in it.
//
// Both set their flag in the application-wide defaults before touching any
// folder (a failed move is never retried), run on a background queue, show
// the shell's progress window 2 s after the start with a bar that advances
// by 2 every 0.04 s for 47 ticks, set it to 100 when the move ends and ask
// the shell to relaunch. Moves are renames on disk; no shell command runs.
//
// Thread affinity: checks and starts on the main thread; the moves run on a
// background queue; every shell call runs on the main thread.
#pragma once

#include "platform/Clock.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ko {

class IDataMigrationShell;
class IStatisticManager;
class UserDefaults;

class DataMigrationController : public std::enable_shared_from_this<DataMigrationController> {
public:
    static constexpr const char* kHadExecDataMigration = "kHadExecDataMigration";
    static constexpr const char* kHadDuplicateShareMsgMigration = "kHadDuplicateShareMsgMigration";
    static constexpr const char* kDataMigrationResult = "kDataMigrationResult";
    static constexpr const char* kResultType = "kResultType";
    static constexpr const char* kResultErrorDesc = "kResultErrorDesc";
    static constexpr const char* kShareImagesFolder = "share_msg_images";
    static constexpr int kResultSuccess = 1;
    static constexpr int kResultFailure = 2;
    static constexpr int kProgressTicks = 47;
    static constexpr double kProgressStep = 2;

    struct Folders {
        std::filesystem::path oldBase;    // ZantoMacKo in the Documents folder
        std::filesystem::path newBase;    // the data root, holding User and Share
        std::filesystem::path cacheBase;  // the caches root
        // $XDG_DOCUMENTS_DIR (else $HOME/Documents)/ZantoMacKo, Paths::dataRoot(), Paths::cacheDir().
        static Folders standard();
    };

    struct Services {
        std::shared_ptr<IDataMigrationShell> shell;
        UserDefaults* defaults = nullptr;  // default: UserDefaults::standard()
        std::shared_ptr<Clock> clock;      // default: the default clock
        std::function<std::shared_ptr<IStatisticManager>()> statistics;
        Folders folders = Folders::standard();
        // Runs a move off the main thread; default: ExecutionHelper's shared queue.
        std::function<void(std::function<void()>)> background;
    };

    static std::shared_ptr<DataMigrationController> create(Services services);
    ~DataMigrationController();
    DataMigrationController(const DataMigrationController&) = delete;
    DataMigrationController& operator=(const DataMigrationController&) = delete;

    bool checkIsNeedDataMigration();
    void startDataMigration();
    bool checkIsNeedShareImagesFolderMigration();
    void startShareImagesFolderMigration();
    // Sends a recorded outcome of the data migration once, then empties it.
    void sendStatisticForDataMigration();

    // The progress bar's value and the ticks so far (main thread).
    double progressValue() const;
    int count() const;

private:
    explicit DataMigrationController(Services services);

    void start(std::function<void(DataMigrationController&)> move);
    void showWindow();
    // The next progress tick, 0.04 s from now; with m_lock held.
    void scheduleTickLocked();
    void tick();
    void finish();
    void setFlag(const char* key, const nlohmann::ordered_json& value);
    void runDataMigration();
    void runShareImagesMigration();

    Services m_services;
    mutable std::mutex m_lock;
    Clock::TimerId m_timer{};
    bool m_timerRunning = false;
    bool m_windowLoaded = false;
    int m_count = 0;
    double m_progress = 0;
};

}  // namespace ko
