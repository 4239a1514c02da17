// The JSON-array halves of the array helpers and the private random source.
#include "Biz/Util/NSArrayHelper.h"

#include "Biz/Util/MiscHelper.h"

#include <random>

namespace ko {

std::size_t NSArrayHelper::randomIndex(std::size_t count) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
}

std::optional<NSArrayHelper::Json> NSArrayHelper::anyObject(const Json& array) {
    if (!array.is_array() || array.empty()) return std::nullopt;
    const Json snapshot = array;
    return snapshot[snapshot.size() == 1 ? 0 : randomIndex(snapshot.size())];
}

NSArrayHelper::Json NSArrayHelper::arrayByConvertObjectsFromArray(
    const Json& array, const std::function<Json(const Json&)>& conversion) {
    if (!conversion || !array.is_array()) return array;
    Json out = Json::array();
    for (const auto& item : array) out.push_back(conversion(item));
    return out;
}

NSArrayHelper::Json NSArrayHelper::numberArrayWithSize(std::size_t count) {
    return Json(std::vector<std::int64_t>(count, 0));
}

std::optional<std::string> NSArrayHelper::toJsonString(const Json& array) {
    if (!array.is_object() && !array.is_array()) return std::nullopt;
    return MiscHelper::writeJson(array, 2);
}

}  // namespace ko
