// TokenVector over arbitrary text with each delimiter set the response parser
// uses, checking what every split must satisfy: at least one token, no token
// holding a delimiter, and no empty token between two others.
#include "fuzz/FuzzTarget.h"

#include "util/TokenVector.h"

#include <cstdlib>
#include <cstring>
#include <string>

KO_FUZZ_TARGET(TokenVector) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* delimiters : {"\r\n", " \t", ":", ",;=", ""}) {
        kocore::TokenVector tokens(delimiters, text);
        const unsigned n = tokens.size();
        if (n == 0) std::abort();
        for (unsigned i = 0; i < n; ++i) {
            const std::string& token = tokens[i];
            if (*delimiters && token.find_first_of(delimiters) != std::string::npos) std::abort();
            if (token.empty() && i > 0 && i + 1 < n) std::abort();
        }
    }
    return 0;
}
