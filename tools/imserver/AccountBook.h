// AccountBook: the accounts the loopback IM server knows and how it answers
// each of them at verify and at login.
//
// JSON form (ko-imserver --config FILE; tools/imserver/sample-accounts.json):
//
//   {
//     "unknown_account": 402,            // verify answer for a name not listed (default 402)
//     "accounts": [
//       {"account": "alice", "password": "secret", "uid": "10001"},
//       {"account": "bob", "password": "pw", "uid": "10002", "login": 484},
//       {"account": "carol", "password": "pw", "uid": "10003", "verification_code": "2468"},
//       {"account": "dave", "password": "pw", "uid": "10004", "verify": "silence"}
//     ]
//   }
//
// "account", "password" and "uid" are required non-empty texts; account names
// are unique. "verify" and "login" are status codes from 100 to 999 or
// "silence" (the server never answers that step); both default to 200.
// "verification_code": the verify answer asks the user for a code (200
// without a v_code) and a login must carry it in its "v_code" header line,
// else it is answered 410. Any other key is refused, so a misspelt behaviour
// never passes unnoticed.
#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ko::imserver {

struct Account {
    static constexpr int kSilence = 0;  // a code that is never sent: no answer at all

    std::string account;
    std::string password;  // in clear; the login carries md5hex(md5hex(password))
    std::string uid;       // the login answer's imid
    int verify = 200;
    int login = 200;  // the answer to a login with the right password (and code)
    std::string verificationCode;
};

// Safe from any thread: the server's responders read it on the I/O thread
// while a test edits it.
class AccountBook {
public:
    static constexpr const char* kErrorDomain = "ImServerAccounts";
    enum ErrorCode { kUnreadable = 1, kNotJson = 2, kBadEntry = 3 };

    AccountBook() = default;
    AccountBook(const AccountBook& other);
    AccountBook& operator=(const AccountBook& other);

    // Empty with *error set when the text is not a valid account file; the
    // message names the entry and the key at fault.
    static std::optional<AccountBook> fromJson(std::string_view text, Error* error = nullptr);
    static std::optional<AccountBook> fromFile(const std::filesystem::path& file, Error* error = nullptr);

    // Adds the account or replaces the one of the same name.
    void add(Account account);
    std::optional<Account> find(const std::string& name) const;
    std::size_t size() const;

    int unknownAccountCode() const;
    void setUnknownAccountCode(int code);

private:
    mutable std::mutex m_mutex;  // guards the members below
    std::map<std::string, Account> m_accounts;
    int m_unknownAccountCode = 402;
};

}  // namespace ko::imserver
