// ko::NSArrayHelper: picks, searches, conversions and de-duplicating inserts of
// arrays, for std::vector and for JSON arrays (nlohmann::ordered_json) alike.
//
// Elements are compared with ==. The sequence operations take any container
// with begin/end/erase/insert/push_back of one element type (std::vector<T>,
// a JSON array; a JSON null receiver becomes an array). Random picks come
// from a generator private to each thread, never from the C library's shared
// one.
//
// Thread affinity: stateless; the caller serialises access to a container
// (see SyncArray for one that locks itself).
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class NSArrayHelper {
public:
    using Json = nlohmann::ordered_json;

    NSArrayHelper() = delete;

    // A uniformly drawn index below `count` (count > 0).
    static std::size_t randomIndex(std::size_t count);

    // On a snapshot: none when empty, else an element drawn at random (the
    // only one when there is one).
    template <class T>
    static std::optional<T> anyObject(const std::vector<T>& array) {
        const std::vector<T> snapshot = array;
        if (snapshot.empty()) return std::nullopt;
        return snapshot[snapshot.size() == 1 ? 0 : randomIndex(snapshot.size())];
    }
    // A JSON array's element drawn at random; none when it is no array or empty.
    static std::optional<Json> anyObject(const Json& array);

    // The conversion of every element, in order.
    template <class T, class F>
    static auto arrayByConvertObjectsFromArray(const std::vector<T>& array, F conversion) {
        std::vector<std::decay_t<decltype(conversion(array.front()))>> out;
        out.reserve(array.size());
        for (const auto& item : array) out.push_back(conversion(item));
        return out;
    }
    // A JSON array of the conversions; without a conversion, or for no array,
    // the value as given.
    static Json arrayByConvertObjectsFromArray(const Json& array,
                                               const std::function<Json(const Json&)>& conversion);

    // The first element the condition holds for; none without a condition.
    template <class Seq>
    static auto findByCondition(const Seq& array,
                                const std::function<bool(const typename Seq::value_type&)>& condition)
        -> std::optional<typename Seq::value_type> {
        if (!condition) return std::nullopt;
        for (const auto& item : array)
            if (condition(item)) return item;
        return std::nullopt;
    }

    // `count` integer zeros.
    static Json numberArrayWithSize(std::size_t count);

    // Pretty-printed JSON text (indent 2) of a valid JSON container; none
    // otherwise (see NSDictionaryHelper).
    static std::optional<std::string> toJsonString(const Json& array);

    // The elements present in both, each once, in the order of `array`.
    template <class Seq>
    static Seq intersectArray(const Seq& array, const Seq& other) {
        Seq out;
        if constexpr (std::is_same_v<Seq, Json>) out = Json::array();
        for (const auto& item : array) {
            if (std::find(other.begin(), other.end(), item) == other.end()) continue;
            if (std::find(out.begin(), out.end(), item) != out.end()) continue;
            out.push_back(item);
        }
        return out;
    }

    // Removes every element equal to `object`, then appends it.
    template <class Seq, class T>
    static void addObjectObjectAndRemoveDuplicate(Seq& array, const T& object) {
        prepare(array);
        array.erase(std::remove(array.begin(), array.end(), object), array.end());
        array.push_back(object);
    }
    // For each element of `objects` in order: removes its equals, then appends it.
    template <class Seq>
    static void addObjectsAndRemoveDuplicate(Seq& array, const Seq& objects) {
        const Seq copy = objects;  // `objects` may be `array` itself
        for (const auto& item : copy) addObjectObjectAndRemoveDuplicate(array, item);
    }
    // Removes every element equal to one of `objects`, then inserts `objects`
    // at consecutive positions from `index` (an index past the end appends).
    template <class Seq>
    static void insertObjectsAndRemoveDuplicate(Seq& array, const Seq& objects, std::size_t index) {
        prepare(array);
        const Seq copy = objects;
        array.erase(std::remove_if(array.begin(), array.end(),
                                   [&](const auto& item) {
                                       return std::find(copy.begin(), copy.end(), item) != copy.end();
                                   }),
                    array.end());
        const std::size_t at = std::min<std::size_t>(index, array.size());
        array.insert(array.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
    }

private:
    template <class Seq>
    static void prepare(Seq& array) {
        if constexpr (std::is_same_v<Seq, Json>) {
            if (array.is_null()) array = Json::array();
        }
    }
};

}  // namespace ko
