// ko::IDock: the application's tile in the desktop's task bar, with its
// unread counts.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class IDock {
public:
    virtual ~IDock() = default;

    virtual void show() = 0;
    // Unread messages shown on the tile.
    virtual int unReadMessageCount() const = 0;
    // Unread application contacts shown on the tile.
    virtual int unReadAppContactCount() const = 0;
};

}  // namespace ko
