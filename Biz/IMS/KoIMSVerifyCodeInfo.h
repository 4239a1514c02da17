// ko::KoIMSVerifyCodeInfo: the verify-code challenge of a refused login. The
// login screen shows the image at `url`, replaces `code` with what the user
// typed and hands the record back with the next login; `time` and `period`
// travel back unchanged. In an error's userInfo it is the JSON object of
// toJson() under kKOIMSVerifyCodeNeededKey.
//
// Thread affinity: none; a plain value.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ko {

inline constexpr const char* kKOIMSVerifyCodeNeededKey = "KOIMS_ERROR_VERIFY_CODE_NEEDED_KEY";

struct KoIMSVerifyCodeInfo {
    std::string code;
    std::string time;
    std::string period;
    std::string url;

    nlohmann::ordered_json toJson() const {
        return {{"code", code}, {"time", time}, {"period", period}, {"url", url}};
    }
    // Nothing unless `value` is an object whose four fields are texts.
    static std::optional<KoIMSVerifyCodeInfo> fromJson(const nlohmann::ordered_json& value) {
        if (!value.is_object()) return std::nullopt;
        KoIMSVerifyCodeInfo info;
        for (auto [key, field] : {std::pair{"code", &info.code}, std::pair{"time", &info.time},
                                  std::pair{"period", &info.period}, std::pair{"url", &info.url}}) {
            const auto it = value.find(key);
            if (it == value.end() || !it->is_string()) return std::nullopt;
            *field = it->get<std::string>();
        }
        return info;
    }
};

}  // namespace ko
