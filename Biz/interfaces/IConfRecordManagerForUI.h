// ko::IConfRecordManagerForUI: what the user interface asks of the call and
// meeting history manager. It implements it next to its BaseManager base;
// until it does, the facade's accessor answers null.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IConfRecordManagerForUI {
public:
    virtual ~IConfRecordManagerForUI() = default;

    // Unanswered call and meeting records newer than the stored last read time.
    virtual int getUnReadConfRecordUnAnswerCount() const = 0;
};

}  // namespace ko
