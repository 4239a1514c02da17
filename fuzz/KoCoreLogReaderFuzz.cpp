// The log reader over arbitrary bytes: it must stop with an error code, never
// crash, and report an offset inside the data.
#include "fuzz/FuzzTarget.h"

#include "util/KoCoreLogReader.h"

#include <cstdlib>
#include <string_view>

KO_FUZZ_TARGET(KoCoreLogReader) {
    const auto result =
        kocore::KoCoreLogReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result.ok() && (result.offset >= size || result.message.empty())) std::abort();
    return 0;
}
