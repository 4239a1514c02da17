// ko::KeyValueText: the reader of the small KEY=value settings files.
//
// Rules: "\r\n" and then lone "\r" become "\n"; every non-empty line that the
// separator splits into exactly two parts counts when both parts, trimmed of
// white space and line breaks, are non-empty and the key's first character,
// lower-cased, is a Latin letter a to z. A later line with the same key
// replaces an earlier one; values stay text. Lines that do not count are
// skipped silently (a comment "#..." and a key starting with a digit among
// them). Stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace ko {

class KeyValueText {
public:
    KeyValueText() = delete;

    // A JSON object of text keys to text values, in first-seen key order.
    static nlohmann::ordered_json decode(std::string_view text, std::string_view separator);
};

}  // namespace ko
