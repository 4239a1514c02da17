// ko::IAppDocumentStore: the application's small on-demand document store (a
// folder of its own under the data root with an undo stack). The toolkit side
// makes it on first request; the delegate only commits and saves it.
//
// Thread affinity: main thread only.
#pragma once

#include "platform/Error.h"

#include <optional>

namespace ko {

class IAppDocumentStore {
public:
    virtual ~IAppDocumentStore() = default;

    // Ends pending edits; false when they could not be committed.
    virtual bool commitEditing() = 0;
    virtual bool hasChanges() const = 0;
    // Writes the changes; the error (code and text) when that failed.
    virtual std::optional<Error> save() = 0;
};

}  // namespace ko
