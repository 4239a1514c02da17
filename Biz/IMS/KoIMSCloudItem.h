// ko::KoIMSCloudItem: the content of one entry of a server-kept common list
// (a phone contact, a custom emotion, a follow entry, a history read mark).
// The list carries it as the item's JSON in Base64; the owning model writes
// and reads that text.
//
// Thread affinity: as the implementing model says; the protocol module only
// reads uniqueId() and getBase64JsonData() on the caller's thread.
#pragma once

#include <string>

namespace ko {

class KoIMSCloudItem {
public:
    virtual ~KoIMSCloudItem() = default;
    // The client's id of the entry, unique within its list.
    virtual std::string uniqueId() const = 0;
    // The content as Base64 of its JSON text.
    virtual std::string getBase64JsonData() const = 0;
    // Takes such a text and updates the entry from it.
    virtual void updateWithBase64JsonData(const std::string& data) = 0;
};

}  // namespace ko
