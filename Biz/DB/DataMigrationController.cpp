// The one-time moves of local files at start-up: the checks, the moves on a
// background queue, the progress the window shows and the report after login.
#include "Biz/DB/DataMigrationController.h"

#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IDataMigrationShell.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace ko {
namespace fs = std::filesystem;

namespace {

constexpr auto kWindowDelay = std::chrono::seconds(2);
constexpr auto kTickInterval = std::chrono::milliseconds(40);
constexpr const char* kProgramFolder = "ZantoMacKo";

bool migrationEntryExists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string migrationFailure(const std::string& what, const fs::path& from, const fs::path& to,
                             const std::error_code& ec) {
    return what + " " + from.string() + " -> " + to.string() + ": " + ec.message();
}

// Moves `from` to the absent `to` by a rename; the failure text otherwise.
std::string migrationRename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (migrationEntryExists(to))
        return migrationFailure("cannot move", from, to, std::make_error_code(std::errc::file_exists));
    fs::rename(from, to, ec);
    return ec ? migrationFailure("cannot move", from, to, ec) : std::string();
}

// Moves the share folder: a rename when the target is absent, otherwise each
// entry the target lacks; entries the target already has stay where they are.
std::string migrationMoveShare(const fs::path& from, const fs::path& to) {
    if (!migrationEntryExists(to)) return migrationRename(from, to);
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) return migrationFailure("cannot list", from, to, ec);
    std::string failure;
    int left = 0;
    for (const auto& entry : entries) {
        const auto target = to / entry.filename();
        if (migrationEntryExists(target)) {
            ++left;
            continue;
        }
        if (const auto moved = migrationRename(entry, target); !moved.empty() && failure.empty())
            failure = moved;
    }
    if (failure.empty() && left > 0)
        failure =
            std::to_string(left) + " entries of " + from.string() + " left behind: already in " + to.string();
    return failure;
}

}  // namespace

DataMigrationController::Folders DataMigrationController::Folders::standard() {
    fs::path documents;
    if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg)
        documents = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        documents = fs::path(home) / "Documents";
    return {documents / kProgramFolder, Paths::dataRoot(), Paths::cacheDir()};
}

std::shared_ptr<DataMigrationController> DataMigrationController::create(Services services) {
    return std::shared_ptr<DataMigrationController>(new DataMigrationController(std::move(services)));
}

DataMigrationController::DataMigrationController(Services services) : m_services(std::move(services)) {
    if (!m_services.defaults) m_services.defaults = &UserDefaults::standard();
    if (!m_services.clock) m_services.clock = Clock::defaultClock();
    if (!m_services.background)
        m_services.background = [](std::function<void()> block) {
            ExecutionHelper::invoke(std::move(block), nullptr);
        };
}

DataMigrationController::~DataMigrationController() {
    std::lock_guard lock(m_lock);
    if (m_timerRunning) m_services.clock->cancel(m_timer);
}

double DataMigrationController::progressValue() const {
    std::lock_guard lock(m_lock);
    return m_progress;
}

int DataMigrationController::count() const {
    std::lock_guard lock(m_lock);
    return m_count;
}

void DataMigrationController::setFlag(const char* key, const nlohmann::ordered_json& value) {
    m_services.defaults->setObject(key, value);
    m_services.defaults->synchronize();
}

bool DataMigrationController::checkIsNeedDataMigration() {
    const auto done = m_services.defaults->object(kHadExecDataMigration);
    if (done && done->is_boolean() && done->get<bool>()) return false;
    const auto& folders = m_services.folders;
    if (!migrationEntryExists(folders.newBase / "User") && migrationEntryExists(folders.oldBase / "User"))
        return true;
    setFlag(kHadExecDataMigration, true);
    return false;
}

bool DataMigrationController::checkIsNeedShareImagesFolderMigration() {
    const auto done = m_services.defaults->object(kHadDuplicateShareMsgMigration);
    if (done && done->is_boolean() && done->get<bool>()) return false;
    if (migrationEntryExists(m_services.folders.cacheBase / kShareImagesFolder)) return true;
    setFlag(kHadDuplicateShareMsgMigration, true);
    return false;
}

void DataMigrationController::startDataMigration() {
    start([](DataMigrationController& self) { self.runDataMigration(); });
}

void DataMigrationController::startShareImagesFolderMigration() {
    start([](DataMigrationController& self) { self.runShareImagesMigration(); });
}

void DataMigrationController::start(std::function<void(DataMigrationController&)> move) {
    std::weak_ptr<DataMigrationController> weak = weak_from_this();
    m_services.clock->scheduleAfter(kWindowDelay, [weak] {
        ExecutionHelper::invokeOnMainThread([weak] {
            if (const auto self = weak.lock()) self->showWindow();
        });
    });
    // The move keeps the controller: once its flag is set, it must run to its end.
    m_services.background([self = shared_from_this(), move = std::move(move)] { move(*self); });
}

void DataMigrationController::showWindow() {
    {
        // The progress timer starts with the window's first showing.
        std::lock_guard lock(m_lock);
        if (!m_windowLoaded) {
            m_windowLoaded = true;
            m_timerRunning = true;
            scheduleTickLocked();
        }
    }
    if (m_services.shell) m_services.shell->showWindow();
}

void DataMigrationController::scheduleTickLocked() {
    std::weak_ptr<DataMigrationController> weak = weak_from_this();
    m_timer = m_services.clock->scheduleAfter(kTickInterval, [weak] {
        ExecutionHelper::invokeOnMainThread([weak] {
            if (const auto self = weak.lock()) self->tick();
        });
    });
}

void DataMigrationController::tick() {
    double value = 0;
    bool again = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_timerRunning) return;
        m_progress = std::min(100.0, m_progress + kProgressStep);
        value = m_progress;
        ++m_count;
        again = m_count < kProgressTicks;
        m_timerRunning = again;
        if (again) scheduleTickLocked();
    }
    if (m_services.shell) m_services.shell->setProgressValue(value);
}

void DataMigrationController::finish() {
    ExecutionHelper::invokeOnMainThread([self = shared_from_this()] {
        {
            std::lock_guard lock(self->m_lock);
            self->m_progress = 100;
        }
        if (!self->m_services.shell) return;
        self->m_services.shell->setProgressValue(100);
        self->m_services.shell->terminateAndLaunchNewInstance();
    });
}

void DataMigrationController::runDataMigration() {
    setFlag(kHadExecDataMigration, true);
    const auto& folders = m_services.folders;
    std::string failure;
    std::error_code ec;
    // Whatever the new base folder holds already stays: settings, endpoint data and logs live there.
    fs::create_directories(folders.newBase, ec);
    if (ec) failure = "cannot create " + folders.newBase.string() + ": " + ec.message();
    if (failure.empty()) failure = migrationRename(folders.oldBase / "User", folders.newBase / "User");
    if (failure.empty()) failure = migrationMoveShare(folders.oldBase / "Share", folders.newBase / "Share");

    nlohmann::ordered_json result{{kResultType, failure.empty() ? kResultSuccess : kResultFailure}};
    if (!failure.empty()) result[kResultErrorDesc] = failure;
    setFlag(kDataMigrationResult, result);
    KO_LOG(LogHelper::kInfo,
           "data migration finished: " + (failure.empty() ? std::string("success") : failure));
    finish();
}

void DataMigrationController::runShareImagesMigration() {
    setFlag(kHadDuplicateShareMsgMigration, true);
    const auto source = m_services.folders.cacheBase / kShareImagesFolder;
    const auto target = m_services.folders.cacheBase / "Share" / kShareImagesFolder;
    std::string output;
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) output += "cannot create " + target.string() + ": " + ec.message() + "\n";
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const auto& entry : entries) {
        const auto name = entry.filename().string();
        if (name.starts_with(".")) continue;
        // A rename replaces a file of the same name; a folder only replaces an empty one.
        fs::rename(entry, target / name, ec);
        if (ec) output += migrationFailure("cannot move", entry, target / name, ec) + "\n";
    }
    KO_LOG(LogHelper::kInfo, "share_msg_images move: " + (output.empty() ? std::string("done") : output));

    bool empty = true;
    fs::directory_iterator left(source, ec);
    if (!ec) empty = left == fs::directory_iterator();
    if (empty) {
        std::error_code removal;
        fs::remove(source, removal);
        KO_LOG(LogHelper::kInfo,
               "share_msg_images删除Error:" + (removal ? removal.message() : std::string()));
    }
    finish();
}

void DataMigrationController::sendStatisticForDataMigration() {
    const auto stored = m_services.defaults->object(kDataMigrationResult);
    long long type = 0;
    if (stored && stored->is_object() && stored->contains(kResultType) && (*stored)[kResultType].is_number())
        type = (*stored)[kResultType].get<long long>();
    if (type == 0) return;
    if (type == kResultSuccess || type == kResultFailure) {
        nlohmann::ordered_json params{{"result", type}};
        if (stored->contains(kResultErrorDesc) && (*stored)[kResultErrorDesc].is_string() &&
            !(*stored)[kResultErrorDesc].get<std::string>().empty())
            params["error_desc"] = (*stored)[kResultErrorDesc];
        if (const auto statistics = m_services.statistics ? m_services.statistics() : nullptr)
            statistics->sendCommonEventLog("data_migration", params);
    }
    setFlag(kDataMigrationResult, nlohmann::ordered_json::object());
}

}  // namespace ko
