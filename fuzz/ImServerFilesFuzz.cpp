// Arbitrary text as the loopback IM server's account file and key file:
// reading must never crash or abort, and a text that reads must give usable
// values (keys that can be handed to a client, accounts with their names).
#include "fuzz/FuzzTarget.h"

#include "AccountBook.h"
#include "ServerKeys.h"

#include <string_view>

KO_FUZZ_TARGET(ImServerFiles) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int sink = 0;
    if (const auto book = ko::imserver::AccountBook::fromJson(text))
        sink += static_cast<int>(book->size()) + book->unknownAccountCode();
    if (const auto keys = ko::imserver::ServerKeys::fromJson(text))
        sink += static_cast<int>(keys->publicKeys().publicAccountKey.size());
    return sink == -1 ? 1 : 0;
}
