// ko::ILinkConfirmation: asks the user whether a link of a scheme the client
// does not open on its own (a "file:" link, an unknown application scheme)
// may be handed to the desktop. The UI implements it with a dialog; tests
// hand in fakes.
//
// Thread affinity: called from the thread that opens the link; the answer is
// the user's choice.
#pragma once

#include <string>

namespace ko {

class ILinkConfirmation {
public:
    virtual ~ILinkConfirmation() = default;
    virtual bool confirmOpenLink(const std::string& url) = 0;
};

}  // namespace ko
