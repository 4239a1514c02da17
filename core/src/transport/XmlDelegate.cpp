// XML text to and from the property tree, on boost's XML parser: the one
// place that parser is compiled. Reading uses no parser flags (white space
// and comments are dropped, attributes land under "<xmlattr>"); writing
// indents with spaces, count 0, and declares "utf-8". Parsing goes into a
// fresh tree that replaces the caller's only on success.
#include "transport/XmlDelegate.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <fstream>

namespace kocore {
namespace {

namespace pt = boost::property_tree;

pt::xml_writer_settings<std::string> writerSettings() {
    return pt::xml_writer_make_settings<std::string>(' ', 0, "utf-8");
}

}  // namespace

void XmlDelegate::read(std::istream& stream, pt::ptree& tree) {
    pt::ptree parsed;
    pt::xml_parser::read_xml(stream, parsed, 0);
    tree.swap(parsed);
}

void XmlDelegate::read(const std::string& path, pt::ptree& tree) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw pt::xml_parser_error("cannot open file", path, 0);
    read(stream, tree);
}

void XmlDelegate::write(std::ostream& stream, const pt::ptree& tree) {
    pt::xml_parser::write_xml(stream, tree, writerSettings());
}

void XmlDelegate::write(const std::string& path, const pt::ptree& tree) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream) throw pt::xml_parser_error("cannot open file", path, 0);
    write(stream, tree);
    if (!stream.flush()) throw pt::xml_parser_error("write error", path, 0);
}

}  // namespace kocore
