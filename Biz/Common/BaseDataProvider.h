// ko::BaseDataProvider: the base of the data stores the managers keep beside
// their database tables.
//
// It gives them the data-access object of the signed-in user's database,
// small dictionary files in the user's "db" folder, and the column parts of
// SQL statements over record dictionaries.
//
// Dictionary files ("fl.dat", "cl.dat", ...) hold indented JSON scrambled byte
// by byte: byte i is XORed with byte i mod 21 of the 21-byte key of the
// deployment setting "biz.dat_key" (42 hex digits); there is no header, so the
// file is exactly as long as its JSON. They are written atomically, 0600, in
// folders created 0700: <data>/User/<uid>/db/<name>.
//
// The SQL builders never put values into the text: the text carries one "?"
// per entry and the values come back in the same order for binding. Column
// names are the record's keys, and keys may come from server dictionaries, so
// a key that is not an identifier ([A-Za-z_][A-Za-z0-9_]*) makes the builder
// refuse the record (none, with an ERROR in the log).
//
// Thread affinity: no state besides the registry link; safe from any thread.
// Callers serialise writes to one dictionary file.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class BizFacadeImp;
class KoBMDbPorch;

class BaseDataProvider {
public:
    using Json = nlohmann::ordered_json;
    using Key = std::array<std::uint8_t, 21>;

    static constexpr const char* kDatKeySetting = "biz.dat_key";

    // A statement part and the values to bind to its placeholders, in order.
    struct SqlPart {
        std::string text;
        std::vector<Json> values;
    };

    explicit BaseDataProvider(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    virtual ~BaseDataProvider();

    // The data-access object of the signed-in user's database; null before the
    // per-user context is built.
    std::shared_ptr<KoBMDbPorch> dbPorch() const;

    // The object as indented JSON text; none when it cannot be written (text
    // that is not UTF-8) or is null.
    static std::optional<std::string> dictionaryToData(const Json& dictionary);
    // Scrambles or unscrambles (the same operation) with `key`.
    static std::string transform(std::string_view bytes, const Key& key);
    // The scrambling key of the deployment settings; none when it is missing or malformed.
    static std::optional<Key> datKey();

    // Writes the dictionary to the signed-in user's file `name`; false without
    // a user, for a null dictionary, one that cannot be written as JSON, an
    // invalid name or a write failure (the old file then stays as it was).
    bool saveDictionary(const Json& dictionary, const std::string& name);
    // The object stored under `name` for the signed-in user (user 0 when
    // nobody is signed in): an empty object when there is no file; none when
    // the file does not parse or cannot be read.
    std::optional<Json> loadDictionary(const std::string& name);
    // The folder of a user's dictionary files.
    static std::filesystem::path dictionaryFolder(std::int64_t userId);

    // "(a,b) VALUES (?,?)" with a's and b's values; none for an empty record,
    // anything but an object, or a bad column name.
    static std::optional<SqlPart> genInsertSQL(const Json& record);
    // "a = ?,b = ?" with the values; none as for genInsertSQL().
    static std::optional<SqlPart> genUpdateSQL(const Json& record);
    // The names joined by commas; none for a bad name.
    static std::optional<std::string> genQueryFields(const std::vector<std::string>& names);
    static bool isValidColumnName(std::string_view name);

    std::shared_ptr<BizFacadeImp> bizFacadeImp() const { return m_bizFacadeImp.lock(); }
    void setBizFacadeImp(const std::shared_ptr<BizFacadeImp>& imp) { m_bizFacadeImp = imp; }

private:
    std::int64_t currentUserId() const;

    std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
};

}  // namespace ko
