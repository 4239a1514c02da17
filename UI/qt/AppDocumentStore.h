// ko::AppDocumentStore: the application's small document store, made only
// when first asked for: one JSON document in the file "Zaz_Iz.storedata" in a
// folder of its own under the data root, and a QUndoStack as its undo manager
// (the stack's clean state says whether there are unsaved changes). Nothing
// else in the program reads the file.
//
// Opening it:
//   folder missing             -> made, with its parents
//   folder unreadable          -> that error
//   a file where the folder is -> "YOUR_ERROR_DOMAIN" 101, "Expected a folder
//                                 to store application data, found a file (<path>)."
//   store file unreadable or   -> that error; the file is left as it is
//   not a JSON object
// maker() presents such an error through the host, then the one of the
// missing store ("YOUR_ERROR_DOMAIN" 9999), and gives no store.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/logic/AppDelegate.h"
#include "UI/ports/IAppDocumentStore.h"

#include <QUndoStack>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <variant>

namespace ko {

class AppDocumentStore final : public IAppDocumentStore {
public:
    static constexpr const char* kErrorDomain = "YOUR_ERROR_DOMAIN";
    static constexpr int kFoundAFileCode = 101;
    static constexpr int kNoStoreCode = 9999;
    // The store's own failures (folder, read, write), in a domain of their own.
    static constexpr const char* kStoreErrorDomain = "AppDocumentStore";
    static constexpr int kFolderFailed = 1;
    static constexpr int kReadFailed = 2;
    static constexpr int kWriteFailed = 3;
    static constexpr const char* kFolderName = "DocumentStore";
    static constexpr const char* kStoreFileName = "Zaz_Iz.storedata";

    // Paths::appDataDir() / kFolderName.
    static std::filesystem::path defaultFolder();
    // The store in `folder`, or why there is none.
    static std::variant<std::shared_ptr<AppDocumentStore>, Error> open(const std::filesystem::path& folder);
    // The error of a missing store: code 9999 with its failure reason.
    static Error noStoreError();
    // Opens the store in `folder` on each call; a failure is presented through
    // `host` (its own error, then noStoreError()) and gives null.
    static AppDelegate::DocumentStoreMaker maker(std::shared_ptr<IAppHost> host,
                                                 std::filesystem::path folder);

    // ---- IAppDocumentStore
    bool commitEditing() override { return true; }
    bool hasChanges() const override { return !m_undoStack.isClean(); }
    // Replaces the file (write, then rename) and marks the stack clean.
    std::optional<Error> save() override;

    // The undo manager of the store's edits.
    QUndoStack* undoStack() { return &m_undoStack; }
    const std::filesystem::path& file() const { return m_file; }
    nlohmann::ordered_json& document() { return m_document; }

private:
    AppDocumentStore(std::filesystem::path file, nlohmann::ordered_json document);

    std::filesystem::path m_file;
    nlohmann::ordered_json m_document;
    QUndoStack m_undoStack;
};

}  // namespace ko
