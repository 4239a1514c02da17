// ko::ErrorInfo: the catalogue of user-facing error texts for server result
// codes of business operations, by area tag plus result code.
//
// The catalogue (85 entries) is built once, when the shared instance is first
// used, from the application's string tables (setStringTable(); without one a
// key stands for its own text). A negative code means the request never
// reached the server: its text depends only on whether the signed-in user is
// online ("CorpKoChatsWindowController_NetworkException") or not
// ("global_OfflineTip").
//
// Thread affinity: safe from any thread; the catalogue is built under the
// thread-safe creation of the shared instance and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ko {

class ILocalizedStrings;

class ErrorInfo {
public:
    // Area tags.
    static constexpr std::uint64_t kCloudFileTag = 10000000;
    static constexpr std::uint64_t kFindPersonTag = 10100000;
    static constexpr std::uint64_t kGroupAddManagerTag = 20010000;
    static constexpr std::uint64_t kDeleteFriendTag = 20020000;
    static constexpr std::uint64_t kBlockPersonTag = 20025000;
    static constexpr std::uint64_t kSetFriendMonickerTag = 20026000;
    static constexpr std::uint64_t kConvertGroupTag = 20027000;
    static constexpr std::uint64_t kGroupAppTag = 20028000;
    static constexpr std::uint64_t kRobotCreateTag = 20029000;
    static constexpr std::uint64_t kRobotDeleteTag = 20030000;
    static constexpr std::uint64_t kMergeForwardTag = 20100000;

    static constexpr const char* kNetworkExceptionKey = "CorpKoChatsWindowController_NetworkException";
    static constexpr const char* kOfflineTipKey = "global_OfflineTip";

    static constexpr std::size_t kEntryCount = 85;

    // The shared instance, built on first use.
    static ErrorInfo& sharedInstance();
    // The string tables the catalogue and the negative-code texts come from.
    // The catalogue takes them when the shared instance is built, so set them before.
    static void setStringTable(std::shared_ptr<const ILocalizedStrings> strings);

    // Code below 0: the network or offline text. Otherwise the entry of
    // tag + code, or none.
    static std::optional<std::string> errorInfoForTag(std::uint64_t tag, std::int64_t code);
    // The entry of tag + code, else of tag + defaultCode, else none.
    static std::optional<std::string> errorInfoForTag(std::uint64_t tag, std::int64_t code,
                                                      std::int64_t defaultCode);

    // The catalogue numbers and their localisation keys, in creation order.
    static const std::pair<std::uint64_t, std::string_view> (&entries())[kEntryCount];

    // Builds a new catalogue from the string tables.
    void setErrorMap();
    std::map<std::uint64_t, std::string> errorDict() const;
    void setErrorDict(std::map<std::uint64_t, std::string> dict);

private:
    ErrorInfo();
    std::optional<std::string> entry(std::uint64_t number) const;

    mutable std::mutex m_lock;
    std::map<std::uint64_t, std::string> m_errorDict;
};

}  // namespace ko
