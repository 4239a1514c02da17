// The log record reader over arbitrary bytes: it must never crash, and its
// answer must account for every byte: the records it returns plus their
// lengths cover the data exactly up to the failing offset, or to the end.
#include "fuzz/FuzzTarget.h"

#include "Biz/Log/LogRecordReader.h"

#include <cstdlib>
#include <string_view>

KO_FUZZ_TARGET(LogRecordReader) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = ko::LogRecordReader::read(bytes);
    std::size_t covered = 0;
    for (const std::string& record : result.records) {
        if (bytes.substr(covered + 4, record.size()) != record) std::abort();
        covered += 4 + record.size();
    }
    if (result.ok() ? covered != size
                    : (covered != result.offset || result.offset >= size || result.message.empty()))
        std::abort();
    return 0;
}
