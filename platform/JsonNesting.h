// A pre-parse check on JSON text that may come from outside: recursive JSON
// parsers use one stack frame per nesting level, so deeply nested input can
// exhaust the stack before the parser reports an error. Stateless and safe
// from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace ko {

// 0 when arrays and objects nest no deeper than `limit`; otherwise the 1-based
// line on which the limit is first passed. Brackets inside strings do not count.
unsigned long jsonNestingViolationLine(std::string_view text, std::size_t limit);

}  // namespace ko
