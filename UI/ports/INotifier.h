// ko::INotifier: the desktop notifications the application has posted. The
// Qt side implements it over the desktop's notification service; without
// one installed, nothing is removed (NullNotifier).
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class INotifier {
public:
    virtual ~INotifier() = default;

    // Removes every notification of this application still shown or listed.
    virtual void removeAllDeliveredNotifications() = 0;
};

class NullNotifier final : public INotifier {
public:
    void removeAllDeliveredNotifications() override {}
};

}  // namespace ko
