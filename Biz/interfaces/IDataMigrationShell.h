// ko::IDataMigrationShell: what the one-time data migration asks of the
// application shell: its progress window and the relaunch. The shell
// implements it; tests use a recording fake.
//
// Thread affinity: every call comes on the main thread.
#pragma once

namespace ko {

class IDataMigrationShell {
public:
    virtual ~IDataMigrationShell() = default;

    // Shows the progress window centred and in front, activating the
    // application even when another one is active. The window's title and tip
    // are the localised "DataMigration_WindowTitle" and "DataMigration_Tips".
    virtual void showWindow() = 0;
    // The progress bar's value, 0 to 100.
    virtual void setProgressValue(double value) = 0;
    // Quits this process and starts a new instance of the application.
    virtual void terminateAndLaunchNewInstance() = 0;
};

}  // namespace ko
