// Reading the loopback server's account file. The file is written by hand, so
// every fault is reported with the entry and key it concerns, and a file with
// any fault is refused as a whole: a server that silently dropped a broken
// account would answer its logins in a way the tester did not ask for.
#include "AccountBook.h"

#include "TextFile.h"
#include "platform/JsonNesting.h"

#include <nlohmann/json.hpp>


namespace ko::imserver {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxNesting = 32;  // the file itself needs 3

Error badEntry(const std::string& where, const std::string& what) {
    return Error(AccountBook::kErrorDomain, AccountBook::kBadEntry, where + ": " + what);
}

// A status code from 100 to 999, or "silence".
std::optional<int> readCode(const Json& value) {
    if (value.is_string() && value.get<std::string>() == "silence") return Account::kSilence;
    if (!value.is_number_integer()) return std::nullopt;
    const auto code = value.get<long long>();
    if (code < 100 || code > 999) return std::nullopt;
    return static_cast<int>(code);
}

std::optional<Account> readAccount(const Json& entry, const std::string& where, Error* error) {
    if (!entry.is_object()) {
        *error = badEntry(where, "not an object");
        return std::nullopt;
    }
    Account account;
    for (const auto& [key, value] : entry.items()) {
        const std::string at = where + " \"" + key + "\"";
        if (key == "account" || key == "password" || key == "uid" || key == "verification_code") {
            if (!value.is_string()) {
                *error = badEntry(at, "not a text");
                return std::nullopt;
            }
            std::string text = value.get<std::string>();
            if (key == "account") account.account = std::move(text);
            else if (key == "password") account.password = std::move(text);
            else if (key == "uid") account.uid = std::move(text);
            else account.verificationCode = std::move(text);
        } else if (key == "verify" || key == "login") {
            const std::optional<int> code = readCode(value);
            if (!code) {
                *error = badEntry(at, "not a status code from 100 to 999 or \"silence\"");
                return std::nullopt;
            }
            (key == "verify" ? account.verify : account.login) = *code;
        } else {
            *error = badEntry(at, "unknown key");
            return std::nullopt;
        }
    }
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"account", &account.account},
                                      {"password", &account.password},
                                      {"uid", &account.uid}}) {
        if (value->empty()) {
            *error = badEntry(where, std::string("\"") + name + "\" missing or empty");
            return std::nullopt;
        }
    }
    return account;
}

}  // namespace

AccountBook::AccountBook(const AccountBook& other) {
    std::lock_guard lock(other.m_mutex);
    m_accounts = other.m_accounts;
    m_unknownAccountCode = other.m_unknownAccountCode;
}

AccountBook& AccountBook::operator=(const AccountBook& other) {
    if (this == &other) return *this;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_accounts = other.m_accounts;
    m_unknownAccountCode = other.m_unknownAccountCode;
    return *this;
}

std::optional<AccountBook> AccountBook::fromJson(std::string_view text, Error* error) {
    Error ignored;
    Error& err = error ? *error : ignored;
    if (const unsigned long line = jsonNestingViolationLine(text, kMaxNesting)) {
        err = Error(kErrorDomain, kNotJson, "nested too deeply at line " + std::to_string(line));
        return std::nullopt;
    }
    const Json root = Json::parse(text, nullptr, false, true);
    if (root.is_discarded() || !root.is_object()) {
        err = Error(kErrorDomain, kNotJson, "not a JSON object");
        return std::nullopt;
    }
    AccountBook book;
    for (const auto& [key, value] : root.items()) {
        if (key == "unknown_account") {
            const std::optional<int> code = readCode(value);
            if (!code) {
                err = badEntry("\"unknown_account\"", "not a status code from 100 to 999 or \"silence\"");
                return std::nullopt;
            }
            book.m_unknownAccountCode = *code;
        } else if (key == "accounts") {
            if (!value.is_array()) {
                err = badEntry("\"accounts\"", "not an array");
                return std::nullopt;
            }
            for (std::size_t i = 0; i < value.size(); ++i) {
                const std::string where = "account " + std::to_string(i + 1);
                std::optional<Account> account = readAccount(value[i], where, &err);
                if (!account) return std::nullopt;
                if (book.m_accounts.count(account->account)) {
                    err = badEntry(where, "account \"" + account->account + "\" listed twice");
                    return std::nullopt;
                }
                book.m_accounts.emplace(account->account, std::move(*account));
            }
        } else {
            err = badEntry("\"" + key + "\"", "unknown key");
            return std::nullopt;
        }
    }
    return book;
}

std::optional<AccountBook> AccountBook::fromFile(const std::filesystem::path& file, Error* error) {
    const std::optional<std::string> text = readTextFile(file);
    if (!text) {
        if (error) *error = Error(kErrorDomain, kUnreadable, file.string() + ": cannot be read");
        return std::nullopt;
    }
    Error err;
    std::optional<AccountBook> book = fromJson(*text, &err);
    if (!book && error) *error = Error(err.domain, err.code, file.string() + ": " + err.message);
    return book;
}

void AccountBook::add(Account account) {
    std::lock_guard lock(m_mutex);
    std::string name = account.account;
    m_accounts.insert_or_assign(std::move(name), std::move(account));
}

std::optional<Account> AccountBook::find(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_accounts.find(name);
    if (found == m_accounts.end()) return std::nullopt;
    return found->second;
}

std::size_t AccountBook::size() const {
    std::lock_guard lock(m_mutex);
    return m_accounts.size();
}

int AccountBook::unknownAccountCode() const {
    std::lock_guard lock(m_mutex);
    return m_unknownAccountCode;
}

void AccountBook::setUnknownAccountCode(int code) {
    std::lock_guard lock(m_mutex);
    m_unknownAccountCode = code;
}

}  // namespace ko::imserver
