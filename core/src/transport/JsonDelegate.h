// JsonDelegate: JSON reading and writing for PropWrapper.
//
// Thread affinity: none; stateless static functions, safe from any thread.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <iosfwd>
#include <string>

namespace kocore {

// The JSON policy of PropWrapper. These functions report failure by throwing
// boost::property_tree::file_parser_error ("cannot open file" for the file
// forms); PropWrapper catches it, so nothing thrown leaves the wrapper.
class JsonDelegate {
public:
    // Parses JSON text into `tree`, replacing its content; on failure `tree`
    // is left as it was. Texts nested deeper than kMaxDepth are refused.
    static void read(std::istream& stream, boost::property_tree::ptree& tree);
    static void read(const std::string& path, boost::property_tree::ptree& tree);

    // Writes `tree` as indented JSON (every value as a JSON string).
    static void write(std::ostream& stream, const boost::property_tree::ptree& tree);
    static void write(const std::string& path, const boost::property_tree::ptree& tree);

    // Deepest nesting of arrays and objects accepted: the parser recurses
    // once per level, and the text may come from a peer.
    static constexpr int kMaxDepth = 256;
};

}  // namespace kocore
