// PropWrapper<Delegate>: the locked property tree read and written through a
// text format.
//
// Thread affinity: none; every operation holds the wrapper's mutex for its
// whole run, so any thread may call any member at any time.
#pragma once

#include "transport/JsonDelegate.h"
#include "transport/PropWrapperBase.h"
#include "transport/XmlDelegate.h"
#include "util/KoCoreLog.h"

#include <boost/property_tree/exceptions.hpp>

#include <sstream>
#include <string>

namespace kocore {

// `Delegate` supplies static read(std::istream&, ptree&) and write(...) for
// one text format (JsonDelegate, XmlDelegate). Every operation catches what
// the tree or the delegate throws, logs "exception caught" with its own
// signature and answers its failure value; none throws.
template <class Delegate>
class PropWrapper : public PropWrapperBase {
public:
    // Parses `text`; on success it replaces the tree and true is returned, on
    // a parse error the tree keeps its content and false is returned.
    bool loadStream(const std::string& text);

    // The setting at `path`, or `dflt` when it is missing. An int setting
    // must read as a whole decimal int (see parseInteger), else it is missing.
    std::string get(const std::string& path, const std::string& dflt) const;
    int get(const std::string& path, int dflt) const;

    // Stores `value` at `path`, creating missing nodes; false on failure.
    bool set(const std::string& path, const std::string& value);
    bool set(const std::string& path, int value);

    // Parses `text` into a separate tree and puts it at `path`, replacing a
    // node already there and creating missing parents. False, with the tree
    // unchanged, when the text does not parse or the path is empty.
    bool put_child(const std::string& path, const char* text);
};

template <class Delegate>
bool PropWrapper<Delegate>::loadStream(const std::string& text) {
    std::lock_guard lock(m_mutex);
    try {
        std::istringstream stream(text);
        boost::property_tree::ptree parsed;
        Delegate::read(stream, parsed);
        m_tree.swap(parsed);
        return true;
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return false;
    }
}

template <class Delegate>
std::string PropWrapper<Delegate>::get(const std::string& path, const std::string& dflt) const {
    std::lock_guard lock(m_mutex);
    try {
        return m_tree.get<std::string>(path, dflt);
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return dflt;
    }
}

template <class Delegate>
int PropWrapper<Delegate>::get(const std::string& path, int dflt) const {
    std::lock_guard lock(m_mutex);
    try {
        const auto text = m_tree.get_optional<std::string>(path);
        int value = 0;
        return text && parseInteger(*text, value) ? value : dflt;
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return dflt;
    }
}

template <class Delegate>
bool PropWrapper<Delegate>::set(const std::string& path, const std::string& value) {
    std::lock_guard lock(m_mutex);
    try {
        m_tree.put(path, value);
        return true;
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return false;
    }
}

template <class Delegate>
bool PropWrapper<Delegate>::set(const std::string& path, int value) {
    std::lock_guard lock(m_mutex);
    try {
        // Written as plain decimal text, whatever the process locale is.
        m_tree.put(path, std::to_string(value));
        return true;
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return false;
    }
}

template <class Delegate>
bool PropWrapper<Delegate>::put_child(const std::string& path, const char* text) {
    std::lock_guard lock(m_mutex);
    PrintLogD("put_child: %s\r\n", text ? text : "(null)");
    try {
        if (!text) throw boost::property_tree::ptree_error("no text");
        // The tree's put_child cannot address the root by an empty path.
        if (path.empty())
            throw boost::property_tree::ptree_bad_path("empty path", boost::property_tree::path(path));
        std::istringstream stream{std::string(text)};
        boost::property_tree::ptree child;
        Delegate::read(stream, child);
        m_tree.put_child(path, child);
        return true;
    } catch (...) {
        logException(__PRETTY_FUNCTION__);
        return false;
    }
}

extern template class PropWrapper<JsonDelegate>;
extern template class PropWrapper<XmlDelegate>;

}  // namespace kocore
