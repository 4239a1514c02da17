// The data-provider base: scrambled dictionary files under the user's "db"
// folder (written through a temporary file and a rename, private to the
// user), and the column parts of insert and update statements with their
// values for binding.
#include "Biz/Common/BaseDataProvider.h"

#include "Biz/Facade/BaseManager.h"
#include "Biz/Facade/KoBMContext.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Root/PendingManagers.h"
#include "Biz/Util/KoBMAppFileManager.h"
#include "Biz/Util/KoBMFileContext.h"
#include "Biz/Util/KoBMFileStrategy.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "platform/Deployment.h"
#include "platform/Hex.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ko {

namespace {

constexpr int kJsonIndent = 2;
constexpr const char* kDictionaryFolderName = "db";

// A file name of the user's folder: no separators, no "." or "..".
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Creates each missing folder of `dir` below `base` with mode 0700; existing ones are left as they are.
bool ensurePrivateDir(const std::filesystem::path& base, const std::filesystem::path& relative) {
    if (!Paths::ensureDir(base)) return false;
    auto dir = base;
    for (const auto& part : relative) {
        dir /= part;
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) return false;
    }
    return true;
}

// Writes `bytes` to `path` through a private temporary file in the same folder and a rename.
bool writeAtomically(const std::filesystem::path& path, const std::string& bytes) {
    auto pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());  // mode 0600
    if (fd < 0) return false;
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(pattern.c_str());
    return ok;
}

// A value to bind: containers as their JSON text (null when they cannot be written).
BaseDataProvider::Json bindable(const BaseDataProvider::Json& value) {
    if (!value.is_object() && !value.is_array()) return value;
    if (auto text = BaseDataProvider::dictionaryToData(value)) return *text;
    KO_LOG(LogHelper::kInfo, "jsonStringFromObject json转换报错: value is not UTF-8");
    return nullptr;
}

bool columnsValid(const BaseDataProvider::Json& record, const char* builder) {
    if (!record.is_object() || record.empty()) {
        KO_LOG(LogHelper::kError, std::string(builder) + ": the record must be a non-empty dictionary");
        return false;
    }
    for (const auto& [name, value] : record.items()) {
        if (!BaseDataProvider::isValidColumnName(name)) {
            KO_LOG(LogHelper::kError, std::string(builder) + ": refused column name \"" + name + "\"");
            return false;
        }
    }
    return true;
}

// The user's dictionary folder and the folders between it and the data root,
// each created private (0700) when missing.
bool ensureDictionaryFolder(std::int64_t userId) {
    const auto context = KoBMAppFileManager(userId).fileContext();
    if (context->rootPath().empty()) return false;
    return ensurePrivateDir(context->rootPath(),
                            std::filesystem::path("User") / context->userName() / kDictionaryFolderName);
}

}  // namespace

BaseDataProvider::BaseDataProvider(const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : m_bizFacadeImp(bizFacadeImp) {}

BaseDataProvider::~BaseDataProvider() = default;

std::shared_ptr<KoBMDbPorch> BaseDataProvider::dbPorch() const {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    const auto context = server ? server->loginUserContext() : nullptr;
    return context ? context->dbPorch() : nullptr;
}

std::optional<std::string> BaseDataProvider::dictionaryToData(const Json& dictionary) {
    if (dictionary.is_null()) return std::nullopt;
    try {
        auto text = dictionary.dump(kJsonIndent);
        if (text.empty()) return std::nullopt;
        return text;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::string BaseDataProvider::transform(std::string_view bytes, const Key& key) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ key[i % key.size()]);
    return out;
}

std::optional<BaseDataProvider::Key> BaseDataProvider::datKey() {
    const auto text = Deployment::instance().string(kDatKeySetting);
    Key key{};
    if (!text || text->size() != key.size() * 2 || !Hex::decodeTo(*text, key.data())) return std::nullopt;
    return key;
}

std::filesystem::path BaseDataProvider::dictionaryFolder(std::int64_t userId) {
    const auto context = KoBMAppFileManager(userId).fileContext();
    return KoBMFileStrategy(context->rootPath(), context->userName(), kDictionaryFolderName).pathInUser();
}

std::int64_t BaseDataProvider::currentUserId() const {
    const auto imp = bizFacadeImp();
    const auto login = imp ? imp->loginManager() : nullptr;
    return login ? login->currentUserId() : 0;
}

bool BaseDataProvider::saveDictionary(const Json& dictionary, const std::string& name) {
    const auto userId = currentUserId();
    if (dictionary.is_null() || userId == 0) return false;
    if (!isPlainFileName(name)) {
        KO_LOG(LogHelper::kError, "refused dictionary file name \"" + name + "\"");
        return false;
    }
    const auto key = datKey();
    if (!key) {
        KO_LOG(LogHelper::kError,
               std::string("deployment setting ") + kDatKeySetting + " is missing or malformed");
        return false;
    }
    const auto data = dictionaryToData(dictionary);
    if (!data) return false;
    if (!ensureDictionaryFolder(userId)) return false;
    return writeAtomically(dictionaryFolder(userId) / name, transform(*data, *key));
}

std::optional<BaseDataProvider::Json> BaseDataProvider::loadDictionary(const std::string& name) {
    if (!isPlainFileName(name)) {
        KO_LOG(LogHelper::kError, "refused dictionary file name \"" + name + "\"");
        return std::nullopt;
    }
    const auto userId = currentUserId();
    ensureDictionaryFolder(userId);
    const auto path = dictionaryFolder(userId) / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Json::object();
    const auto key = datKey();
    if (!key) {
        KO_LOG(LogHelper::kError,
               std::string("deployment setting ") + kDatKeySetting + " is missing or malformed");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    auto parsed = Json::parse(transform(content.str(), *key), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

bool BaseDataProvider::isValidColumnName(std::string_view name) {
    if (name.empty()) return false;
    const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!isAlpha(name.front())) return false;
    for (const char c : name)
        if (!isAlpha(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::optional<BaseDataProvider::SqlPart> BaseDataProvider::genInsertSQL(const Json& record) {
    if (!columnsValid(record, "genInsertSQL")) return std::nullopt;
    SqlPart part;
    std::string names;
    std::string marks;
    for (const auto& [name, value] : record.items()) {
        if (!names.empty()) {
            names += ',';
            marks += ',';
        }
        names += name;
        marks += '?';
        part.values.push_back(bindable(value));
    }
    part.text = "(" + names + ") VALUES (" + marks + ")";
    return part;
}

std::optional<BaseDataProvider::SqlPart> BaseDataProvider::genUpdateSQL(const Json& record) {
    if (!columnsValid(record, "genUpdateSQL")) return std::nullopt;
    SqlPart part;
    for (const auto& [name, value] : record.items()) {
        if (!part.text.empty()) part.text += ',';
        part.text += name + " = ?";
        part.values.push_back(bindable(value));
    }
    return part;
}

std::optional<std::string> BaseDataProvider::genQueryFields(const std::vector<std::string>& names) {
    std::string fields;
    for (const auto& name : names) {
        if (!isValidColumnName(name)) {
            KO_LOG(LogHelper::kError, "genQueryFields: refused column name \"" + name + "\"");
            return std::nullopt;
        }
        if (!fields.empty()) fields += ',';
        fields += name;
    }
    return fields;
}

}  // namespace ko
