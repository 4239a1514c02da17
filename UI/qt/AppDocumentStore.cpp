// The on-demand document store. Failing to open it never touches what is on
// disk: a file in the folder's place and an unreadable store file both stay.
#include "UI/qt/AppDocumentStore.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <QSaveFile>

#include <fstream>
#include <iterator>
#include <system_error>

namespace ko {
namespace {

constexpr const char* kAppDocumentStoreTag = "AppDocumentStore";

}  // namespace

namespace fs = std::filesystem;

fs::path AppDocumentStore::defaultFolder() {
    return Paths::appDataDir() / kFolderName;
}

Error AppDocumentStore::noStoreError() {
    return Error(kErrorDomain, kNoStoreCode, "Failed to initialize the store",
                 {{"failureReason", "There was an error building up the data file."}});
}

std::variant<std::shared_ptr<AppDocumentStore>, Error> AppDocumentStore::open(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found) {
        if (!fs::create_directories(folder, ec) && ec)
            return Error(kStoreErrorDomain, kFolderFailed,
                         "Could not make the folder " + folder.string() + ": " + ec.message());
    } else if (ec) {
        return Error(kStoreErrorDomain, kFolderFailed,
                     "Could not read the folder " + folder.string() + ": " + ec.message());
    } else if (status.type() != fs::file_type::directory) {
        return Error(kErrorDomain, kFoundAFileCode,
                     "Expected a folder to store application data, found a file (" + folder.string() + ").");
    }

    const fs::path file = folder / kStoreFileName;
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    if (fs::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof())
            return Error(kStoreErrorDomain, kReadFailed, "Could not read the store file " + file.string());
        document = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!document.is_object())
            return Error(kStoreErrorDomain, kReadFailed,
                         "The store file " + file.string() + " does not hold a JSON object");
    }
    return std::shared_ptr<AppDocumentStore>(new AppDocumentStore(file, std::move(document)));
}

AppDelegate::DocumentStoreMaker AppDocumentStore::maker(std::shared_ptr<IAppHost> host, fs::path folder) {
    return [host = std::move(host), folder = std::move(folder)]() -> std::shared_ptr<IAppDocumentStore> {
        auto opened = open(folder);
        if (auto* store = std::get_if<std::shared_ptr<AppDocumentStore>>(&opened)) return *store;
        const Error& error = std::get<Error>(opened);
        PlatformLog::error(kAppDocumentStoreTag, "no document store: " + error.describe());
        if (host) {
            host->presentError(error);
            host->presentError(noStoreError());
        }
        return nullptr;
    };
}

AppDocumentStore::AppDocumentStore(fs::path file, nlohmann::ordered_json document)
    : m_file(std::move(file)), m_document(std::move(document)) {}

std::optional<Error> AppDocumentStore::save() {
    QSaveFile out(QString::fromStdString(m_file.string()));
    const std::string text = m_document.dump(2);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !out.commit()) {
        Error error(
            kStoreErrorDomain, kWriteFailed,
            "Could not save the store file " + m_file.string() + ": " + out.errorString().toStdString());
        PlatformLog::error(kAppDocumentStoreTag, error.describe());
        return error;
    }
    m_undoStack.setClean();
    return std::nullopt;
}

}  // namespace ko
