// JSON text to and from the property tree, on boost's parser. The only place
// the JSON parser is compiled, so the headers of the rest of the core stay
// light. The parser recurses once per nesting level; a text nested deeper
// than kMaxDepth is refused before parsing, so a hostile text cannot exhaust
// the stack. Parsing goes into a fresh tree that replaces the caller's only
// on success.
#include "transport/JsonDelegate.h"

#include "platform/JsonNesting.h"

// boost 1.74's JSON parser still includes the old bind header, which warns
// unless told how to treat its global placeholders.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fstream>
#include <iterator>
#include <sstream>

namespace kocore {
namespace {

namespace pt = boost::property_tree;

// Throws when arrays and objects nest deeper than the limit.
void checkDepth(const std::string& text, const std::string& filename) {
    if (const unsigned long line = ko::jsonNestingViolationLine(text, JsonDelegate::kMaxDepth))
        throw pt::json_parser_error("nesting too deep", filename, line);
}

void parse(std::istream& stream, pt::ptree& tree, const std::string& filename) {
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    checkDepth(text, filename);
    std::istringstream in(text);
    pt::ptree parsed;
    pt::json_parser::read_json(in, parsed);
    tree.swap(parsed);
}

}  // namespace

void JsonDelegate::read(std::istream& stream, pt::ptree& tree) {
    parse(stream, tree, std::string());
}

void JsonDelegate::read(const std::string& path, pt::ptree& tree) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw pt::json_parser_error("cannot open file", path, 0);
    parse(stream, tree, path);
}

void JsonDelegate::write(std::ostream& stream, const pt::ptree& tree) {
    pt::json_parser::write_json(stream, tree, true);
}

void JsonDelegate::write(const std::string& path, const pt::ptree& tree) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) throw pt::json_parser_error("cannot open file", path, 0);
    write(stream, tree);
    if (!stream.flush()) throw pt::json_parser_error("write error", path, 0);
}

}  // namespace kocore
