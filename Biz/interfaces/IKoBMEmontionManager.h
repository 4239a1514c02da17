// ko::IKoBMEmontionManager: what the business framework asks of the signed-in
// user's emotion manager (built-in emotion sets and the user's custom
// emotions). The emotions subsystem implements it; until it exists, tests
// hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ko {

class IKoBMEmontionManager {
public:
    using Json = nlohmann::ordered_json;

    virtual ~IKoBMEmontionManager() = default;

    // The emotions of a set sorted for display (1 normal, 2 bear, 3 grey bear,
    // 4 the user's custom emotions, 5 office bear); none for any other set.
    virtual std::optional<Json> emotionListWithType(std::int32_t type) = 0;
    // The non-empty sets 1 to 5 prepared for the chat page.
    virtual Json getAllEmotionListForFE() = 0;
    // The emotion record of that id, else of that name, in the built-in sets; none when nothing matches.
    virtual std::optional<Json> getFaceIconWithId(const std::string& emotionId, const std::string& name) = 0;
    // The text cut into display pieces at links, emotion codes turned into emotion items; none for no text.
    virtual std::optional<Json> replaceEomjiAndhref(const std::string& text) = 0;
};

}  // namespace ko
