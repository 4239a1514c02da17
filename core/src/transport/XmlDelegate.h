// XmlDelegate: XML reading and writing for PropWrapper.
//
// Thread affinity: none; stateless static functions, safe from any thread.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <iosfwd>
#include <string>

namespace kocore {

// The XML policy of PropWrapper, for instantiations other than the core's
// configuration. Failures throw boost::property_tree::file_parser_error
// ("cannot open file" for the file forms); PropWrapper catches it.
class XmlDelegate {
public:
    // Parses XML (no parser flags) into `tree`; on failure `tree` is left as
    // it was.
    static void read(std::istream& stream, boost::property_tree::ptree& tree);
    static void read(const std::string& path, boost::property_tree::ptree& tree);

    // Writes `tree` as XML indented with spaces (count 0), encoding "utf-8".
    static void write(std::ostream& stream, const boost::property_tree::ptree& tree);
    static void write(const std::string& path, const boost::property_tree::ptree& tree);
};

}  // namespace kocore
