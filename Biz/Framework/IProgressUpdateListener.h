// ko::IProgressUpdateListener: told about the progress of background work
// (on the main thread, for the easy asynchronous task). The data is a JSON
// object holding at least "percentage".
#pragma once

#include <nlohmann/json.hpp>

namespace ko {

class IProgressUpdateListener {
public:
    virtual ~IProgressUpdateListener() = default;
    virtual void onProgressUpdate(const nlohmann::ordered_json& data) = 0;
};

}  // namespace ko
