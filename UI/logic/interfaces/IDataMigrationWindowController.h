// ko::IDataMigrationWindowController: the user-folder migration (local
// encrypted database). Made by the window factory as
// "DataMigrationWindowController". A started migration shows its progress
// window after 2 s, moves the data in the background, records the result and
// relaunches the program.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

namespace ko {

class IDataMigrationWindowController : public IWindowController {
public:
    // The per-user data still lies only in the old folder.
    virtual bool checkIsNeedDataMigration() = 0;
    // A duplicate "share_msg_images" folder still lies in the cache folder.
    virtual bool checkIsNeedShareImagesFolderMigration() = 0;
    virtual void startDataMigration() = 0;
    virtual void startShareImagesFolderMigration() = 0;
    // Reports a recorded migration result once as the common event
    // "data_migration", then clears it.
    virtual void sendStatisticForDataMigration() = 0;
};

}  // namespace ko
