// The locked tree every configuration read and write goes through. Paths are
// keys joined by "."; a JSON array is a node whose children have empty keys.
// Nothing thrown by the tree or its parsers leaves this layer: each operation
// catches, logs one line with its signature and answers its failure value.
#include "transport/PropWrapperBase.h"

#include "util/KoCoreLog.h"

#include <charconv>
#include <iterator>

namespace kocore {

void PropWrapperBase::logException(const char* signature) {
    PrintLogW("exception caught: %s\r\n", signature);
}

bool PropWrapperBase::parseInteger(const std::string& text, int& value) {
    // The C locale's white space, whatever the process locale is.
    constexpr const char* kSpace = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return false;
    const auto last = text.find_last_not_of(kSpace) + 1;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    // from_chars takes a minus sign but not a plus sign; a plus sign before a
    // number still reads as a decimal int.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') ++begin;
    int parsed = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, 10);
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

int PropWrapperBase::arrayCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    try {
        return static_cast<int>(m_tree.get_child(path).size());
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return 0;
    }
}

std::string PropWrapperBase::arrayItem(const std::string& path, int index) const {
    return findArrayItem(path, index).value_or(std::string());
}

std::optional<std::string> PropWrapperBase::findArrayItem(const std::string& path, int index) const {
    std::lock_guard lock(m_mutex);
    try {
        const auto& node = m_tree.get_child(path);
        if (index < 0 || static_cast<std::size_t>(index) >= node.size()) return std::nullopt;
        return std::next(node.begin(), index)->second.data();
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return std::nullopt;
    }
}

}  // namespace kocore
