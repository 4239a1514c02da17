// XML property lists over pugixml. Parsing is strict about structure (a dict
// alternates <key> and value elements; unknown elements are refused) so that
// a damaged settings file is reported instead of silently read as empty.
#include "Biz/Util/PropertyList.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ko {
namespace {

using Json = PropertyList::Json;

Error plistError(int code, std::string message) {
    return Error(PropertyList::kErrorDomain, code, std::move(message));
}

std::optional<Json> valueOf(const pugi::xml_node& node, Error& error);

std::optional<Json> dictOf(const pugi::xml_node& node, Error& error) {
    Json object = Json::object();
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "key") != 0) {
            error = plistError(PropertyList::kNotPropertyList, "dict entry without <key>");
            return std::nullopt;
        }
        auto valueNode = child.next_sibling();
        while (valueNode && valueNode.type() != pugi::node_element) valueNode = valueNode.next_sibling();
        if (!valueNode) {
            error = plistError(PropertyList::kNotPropertyList, "dict key without a value");
            return std::nullopt;
        }
        auto value = valueOf(valueNode, error);
        if (!value) return std::nullopt;
        object[child.text().get()] = std::move(*value);
        child = valueNode;
    }
    return object;
}

std::optional<Json> valueOf(const pugi::xml_node& node, Error& error) {
    const std::string_view name = node.name();
    const char* text = node.text().get();
    if (name == "dict") return dictOf(node, error);
    if (name == "array") {
        Json array = Json::array();
        for (auto child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            auto value = valueOf(child, error);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return array;
    }
    if (name == "string" || name == "date" || name == "data") return Json(text);
    if (name == "true") return Json(true);
    if (name == "false") return Json(false);
    if (name == "integer" || name == "real") {
        char* end = nullptr;
        errno = 0;
        if (name == "integer") {
            const long long number = std::strtoll(text, &end, 10);
            if (end != text && *end == '\0' && errno == 0) return Json(static_cast<std::int64_t>(number));
        } else {
            const double number = std::strtod(text, &end);
            if (end != text && *end == '\0') return Json(number);
        }
        error =
            plistError(PropertyList::kNotPropertyList, "bad <" + std::string(name) + "> \"" + text + "\"");
        return std::nullopt;
    }
    error = plistError(PropertyList::kNotPropertyList, "unknown element <" + std::string(name) + ">");
    return std::nullopt;
}

bool appendValue(pugi::xml_node parent, const Json& value, Error& error) {
    switch (value.type()) {
        case Json::value_t::object: {
            auto dict = parent.append_child("dict");
            for (const auto& [key, item] : value.items()) {
                dict.append_child("key").text().set(key.c_str());
                if (!appendValue(dict, item, error)) return false;
            }
            return true;
        }
        case Json::value_t::array: {
            auto array = parent.append_child("array");
            for (const auto& item : value)
                if (!appendValue(array, item, error)) return false;
            return true;
        }
        case Json::value_t::string:
            parent.append_child("string").text().set(value.get_ref<const std::string&>().c_str());
            return true;
        case Json::value_t::boolean:
            parent.append_child(value.get<bool>() ? "true" : "false");
            return true;
        case Json::value_t::number_integer:
            parent.append_child("integer").text().set(std::to_string(value.get<std::int64_t>()).c_str());
            return true;
        case Json::value_t::number_unsigned:
            parent.append_child("integer").text().set(std::to_string(value.get<std::uint64_t>()).c_str());
            return true;
        case Json::value_t::number_float: {
            std::ostringstream out;
            out.precision(17);
            out << value.get<double>();
            parent.append_child("real").text().set(out.str().c_str());
            return true;
        }
        default:
            error = plistError(PropertyList::kUnsupportedValue,
                               std::string("a property list cannot hold a ") + value.type_name() + " value");
            return false;
    }
}

bool writeWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<Json> PropertyList::parse(std::string_view xml, Error* error) {
    Error local;
    pugi::xml_document document;
    const auto result =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    std::optional<Json> value;
    if (!result) {
        local = plistError(kNotXml, std::string("not XML: ") + result.description());
    } else {
        const auto root = document.child("plist");
        auto first = root.first_child();
        while (first && first.type() != pugi::node_element) first = first.next_sibling();
        if (!first)
            local = plistError(kNotPropertyList, "no <plist> element with a value");
        else
            value = valueOf(first, local);
    }
    if (!value && error) *error = local;
    return value;
}

std::optional<std::string> PropertyList::serialize(const Json& value, Error* error) {
    pugi::xml_document document;
    auto declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    auto root = document.append_child("plist");
    root.append_attribute("version") = "1.0";
    Error local;
    if (!appendValue(root, value, local)) {
        if (error) *error = local;
        return std::nullopt;
    }
    std::ostringstream out;
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

std::optional<Json> PropertyList::readFile(const std::filesystem::path& file, Error* error) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    if (!in || in.bad()) {
        if (error) *error = plistError(kFileUnreadable, "cannot read " + file.string());
        return std::nullopt;
    }
    return parse(content.str(), error);
}

bool PropertyList::writeFile(const std::filesystem::path& file, const Json& value, Error* error) {
    const auto text = serialize(value, error);
    if (!text) return false;
    auto pattern = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());  // mode 0600
    bool ok = fd >= 0;
    int failure = ok ? 0 : errno;
    if (ok) {
        ok = writeWhole(fd, *text) && ::fsync(fd) == 0;
        if (!ok) failure = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            failure = errno;
        }
        if (ok && ::rename(pattern.c_str(), file.c_str()) != 0) {
            ok = false;
            failure = errno;
        }
        if (!ok) ::unlink(pattern.c_str());
    }
    if (!ok && error) *error = plistError(kFileUnwritable, file.string() + ": " + std::strerror(failure));
    return ok;
}

}  // namespace ko
