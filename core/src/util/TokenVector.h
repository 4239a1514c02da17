// Splits one text into tokens at a set of delimiter characters; the login
// response parser cuts responses into lines, words and header fields with it.
//
// Thread affinity: none; a local value used by one thread at a time.
#pragma once

#include <string>
#include <vector>

namespace kocore {

// A plain local value: not locked, used by one thread at a time.
//
// load() trims the text's outer white space, then splits it at any of the
// delimiters with runs of adjacent delimiters counting as one separator. A
// delimiter at either end still yields an empty first or last token, and a
// text without delimiters (the empty text included) yields one token.
class TokenVector {
public:
    // The delimiter set is not copied: it must outlive the object (pass a
    // literal). A null set means no delimiters.
    explicit TokenVector(char const* delimiters);
    TokenVector(char const* delimiters, std::string const& text);

    // Re-splits; returns the number of tokens.
    unsigned load(std::string const& text);
    unsigned size() const;

    // The idx-th token. Callers check size() first: debug builds assert
    // "idx < size()", release builds return an empty string past the end.
    const std::string& operator[](unsigned idx) const;

private:
    const char* m_delimiters;
    std::vector<std::string> m_tokens;
};

}  // namespace kocore
