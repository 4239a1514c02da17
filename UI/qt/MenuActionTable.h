// ko::MenuActionTable: what the menu bar does with a chosen item's action
// word. Each word maps to one handler, registered by whoever owns the
// behaviour; a word without a handler is logged and does nothing.
//
// standard() answers the words the toolkit can carry out by itself: quitting
// through the application port, the window words on the active window, and the
// edit words on the focused widget when it offers that slot (a text field).
//
// Thread affinity: GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ko {

class IApplicationPort;

class MenuActionTable {
public:
    using Handler = std::function<void()>;

    // The toolkit's own words, with "terminate" quitting through `application`
    // (exit status 0).
    static MenuActionTable standard(std::shared_ptr<IApplicationPort> application);

    // Adds or replaces the handler of `word`.
    void set(const std::string& word, Handler handler);
    bool has(const std::string& word) const { return m_handlers.count(word) > 0; }
    // Runs the handler of `word`; false (and one log line) when it has none.
    bool perform(const std::string& word) const;

private:
    std::map<std::string, Handler> m_handlers;
};

}  // namespace ko
