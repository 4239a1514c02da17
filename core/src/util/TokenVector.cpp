// Tokenising of response texts: trim with the global locale's white-space
// class, then boost's any-of split with token compression on. The parser that
// calls this only indexes tokens after checking size(); an index past the end
// is a programming error, asserted in debug builds and answered with an empty
// string in release builds instead of reading out of bounds.
#include "util/TokenVector.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <cassert>
#include <locale>

namespace kocore {

TokenVector::TokenVector(char const* delimiters) : m_delimiters(delimiters ? delimiters : "") {}

TokenVector::TokenVector(char const* delimiters, std::string const& text) : TokenVector(delimiters) {
    load(text);
}

unsigned TokenVector::load(std::string const& text) {
    m_tokens.clear();
    const std::string trimmed = boost::algorithm::trim_copy(text, std::locale());
    boost::algorithm::split(m_tokens, trimmed, boost::algorithm::is_any_of(m_delimiters),
                            boost::algorithm::token_compress_on);
    return size();
}

unsigned TokenVector::size() const {
    return static_cast<unsigned>(m_tokens.size());
}

const std::string& TokenVector::operator[](unsigned idx) const {
    assert(idx < size());
    if (idx >= size()) {
        static const std::string empty;
        return empty;
    }
    return m_tokens[idx];
}

}  // namespace kocore
