// The login-stage response parser on arbitrary bytes (never NUL-terminated
// here): it must not read past the length, must agree with its text form, and
// whatever it accepts must be readable by the three typed responses.
#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/LoginResponse.h"
#include "IMProtocol/xmpp/LoginVerifyResponse.h"
#include "IMProtocol/xmpp/UserQueryResponse.h"

#include "fuzz/FuzzTarget.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

KO_FUZZ_TARGET(BaseResponse) {
    if (size > INT_MAX) return 0;
    // An exact-size copy, so a sanitizer sees any read past the end.
    std::vector<char> buffer(data, data + size);
    const auto parsed = kocore::BaseResponse::parserResponse(buffer.data(), static_cast<int>(size), 1);
    const auto asText = kocore::BaseResponse::parserResponse(std::string(buffer.begin(), buffer.end()), 1);
    if (static_cast<bool>(parsed) != static_cast<bool>(asText)) std::abort();
    if (!parsed) return 0;
    if (parsed->body() != asText->body() || parsed->headers() != asText->headers()) std::abort();
    if (parsed->rawBody()) {
        const std::size_t raw = static_cast<std::size_t>(parsed->rawBodyLength());
        if (raw > size || std::memcmp(parsed->rawBody(), buffer.data() + (size - raw), raw) != 0)
            std::abort();
        if (parsed->rawBody()[raw] != '\0') std::abort();
    }
    const kocore::LoginResponse login(parsed);
    const kocore::LoginVerifyResponse verify(parsed);
    const kocore::UserQueryResponse query(parsed);
    if (login.code() != parsed->code() || verify.seqNum() != parsed->seqNum()) std::abort();
    return 0;
}
