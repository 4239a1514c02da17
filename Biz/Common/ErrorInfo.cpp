// The error catalogue: its 85 entries (catalogue number = area tag + result
// code, with the localisation key of its text), built once from the string
// tables, and the lookups by tag and code.
#include "Biz/Common/ErrorInfo.h"

#include "Biz/Facade/BaseManager.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/PendingManagers.h"
#include "Biz/interfaces/IKoBMUser.h"
#include "Biz/interfaces/ILocalizedStrings.h"

namespace ko {

namespace {

const std::pair<std::uint64_t, std::string_view> kEntries[ErrorInfo::kEntryCount] = {
    {10010000, "errorInfo_errorDict_CloudFile_10000"},
    {10010001, "errorInfo_errorDict_CloudFile_10001"},
    {10010002, "errorInfo_errorDict_CloudFile_10002"},
    {10010003, "errorInfo_errorDict_CloudFile_10003"},
    {10010004, "errorInfo_errorDict_CloudFile_10004"},
    {10010005, "errorInfo_errorDict_CloudFile_10005"},
    {10010006, "errorInfo_errorDict_CloudFile_10006"},
    {10010007, "errorInfo_errorDict_CloudFile_10007"},
    {10010008, "errorInfo_errorDict_CloudFile_10008"},
    {10010009, "errorInfo_errorDict_CloudFile_10009"},
    {10010010, "errorInfo_errorDict_CloudFile_10010"},
    {10010011, "errorInfo_errorDict_CloudFile_10011"},
    {10010012, "errorInfo_errorDict_CloudFile_10012"},
    {10010013, "errorInfo_errorDict_CloudFile_10013"},
    {10010100, "errorInfo_errorDict_CloudFile_10100"},
    {10030003, "errorInfo_errorDict_CloudFile_30003"},
    {10030004, "errorInfo_errorDict_CloudFile_30004"},
    {10030007, "errorInfo_errorDict_CloudFile_30007"},
    {10030014, "errorInfo_errorDict_CloudFile_30014"},
    {10030015, "errorInfo_errorDict_CloudFile_30015"},
    {10030018, "errorInfo_errorDict_CloudFile_30018"},
    {10030024, "errorInfo_errorDict_CloudFile_30024"},
    {20010402, "errorInfo_errorDict_GroupAddManager_402"},
    {20020400, "errorInfo_errorDict_DeleteFriend_400"},
    {20020401, "errorInfo_errorDict_DeleteFriend_401"},
    {20020402, "errorInfo_errorDict_DeleteFriend_402"},
    {20020410, "errorInfo_errorDict_DeleteFriend_410"},
    {20020411, "errorInfo_errorDict_DeleteFriend_411"},
    {20020461, "errorInfo_errorDict_DeleteFriend_461"},
    {20020500, "errorInfo_errorDict_DeleteFriend_500"},
    {20025210, "errorInfo_errorDict_BlockPerson_210"},
    {20025400, "errorInfo_errorDict_BlockPerson_400"},
    {20025420, "errorInfo_errorDict_BlockPerson_420"},
    {20025430, "errorInfo_errorDict_BlockPerson_430"},
    {20025431, "errorInfo_errorDict_BlockPerson_431"},
    {20025461, "errorInfo_errorDict_BlockPerson_461"},
    {20025500, "errorInfo_errorDict_BlockPerson_500"},
    {20026210, "errorInfo_errorDict_SetFriendMonicker_210"},
    {20026400, "errorInfo_errorDict_SetFriendMonicker_400"},
    {20026500, "errorInfo_errorDict_SetFriendMonicker_500"},
    {10100401, "errorInfo_errorDict_FindPerson_401"},
    {10100402, "errorInfo_errorDict_FindPerson_402"},
    {10100999, "errorInfo_errorDict_FindPerson_999"},
    {20027999, "groupUtility_ConvertGroupFailed"},
    {20028401, "GroupAppOperation_NonGroupMember"},
    {20028402, "GroupAppOperation_NonCorpGroup"},
    {20028403, "GroupAppOperation_NonCorpStaff"},
    {20028404, "GroupAppOperation_NonAllowedApp"},
    {20028405, "GroupAppOperation_AppException"},
    {20028406, "GroupAppOperation_NonGroupManager"},
    {20028413, "GroupAppOperation_AuthenticationFaild"},
    {20028999, "KoRobotOperation_System"},
    {20100400, "MergeForwardFailed_ParamError"},
    {20100401, "MergeForwardFailed_AuthenError"},
    {20100403, "MergeForwardFailed_NoRight"},
    {20100404, "MergeForwardFailed_ResNoExist"},
    {20100500, "MergeForwardFailed_ServerError"},
    {20140001, "MergeForwardFailed_FileNoExist"},
    {20140301, "MergeForwardFailed_UserNoChat"},
    {20140302, "MergeForwardFailed_MidNoChat"},
    {20140303, "MergeForwardFailed_MidLevelLimit"},
    {20140304, "MergeForwardFailed_NoMsgSender"},
    {20140305, "MergeForwardFailed_MidOutOfRootMid"},
    {20140306, "MergeForwardFailed_MidNoExist"},
    {20140307, "MergeForwardFailed_FileNoExist"},
    {20100999, "MergeForwardFailed_OtherError"},
    {20029300, "KoRobotCreate_RobotNoExist"},
    {20029301, "KoRobotCreate_RobotInvisible"},
    {20029302, "KoRobotCreate_UnOpenGroupAbility"},
    {20029303, "KoRobotCreate_HasExistedInGroup"},
    {20029304, "KoRobotCreate_OverUpperLimit"},
    {20029305, "KoRobotCreate_OverAddedGroupLimit"},
    {20029401, "KoRobotCreate_NonCorpStaff"},
    {20029402, "KoRobotCreate_NonCorpGroup"},
    {20029403, "KoRobotCreate_NonGroupMember"},
    {20029404, "KoRobotCreate_NonGroupManager"},
    {20029405, "KoRobotCreate_NonRobotCreator"},
    {20029410, "KoRobotCreate_AppNoExist"},
    {20029411, "KoRobotCreate_AppNonVisibeGroup"},
    {20029999, "KoRobotCreate_Failed"},
    {20030300, "KoRobotDelete_RobotNoExist"},
    {20030403, "KoRobotDelete_NonGroupMember"},
    {20030404, "KoRobotDelete_NonGroupManager"},
    {20030405, "KoRobotDelete_NonRobotCreator"},
    {20030999, "KoRobotDelete_Failed"},
};

std::mutex s_stringsLock;
std::shared_ptr<const ILocalizedStrings> s_strings;

std::string localized(const std::string& key) {
    std::shared_ptr<const ILocalizedStrings> strings;
    {
        std::lock_guard lock(s_stringsLock);
        strings = s_strings;
    }
    return strings ? strings->localizedString(key) : key;
}

bool currentUserIsOnLine() {
    const auto login = BizFacade::sharedInstance().loginManager();
    const auto user = login ? login->currentUser() : nullptr;
    return user && user->isOnLine();
}

}  // namespace

const std::pair<std::uint64_t, std::string_view> (&ErrorInfo::entries())[kEntryCount] {
    return kEntries;
}

ErrorInfo& ErrorInfo::sharedInstance() {
    static ErrorInfo* const s_instance = new ErrorInfo();
    return *s_instance;
}

void ErrorInfo::setStringTable(std::shared_ptr<const ILocalizedStrings> strings) {
    std::lock_guard lock(s_stringsLock);
    s_strings = std::move(strings);
}

ErrorInfo::ErrorInfo() {
    setErrorMap();
}

void ErrorInfo::setErrorMap() {
    std::map<std::uint64_t, std::string> dict;
    for (const auto& [number, key] : kEntries) dict[number] = localized(std::string(key));
    setErrorDict(std::move(dict));
}

std::map<std::uint64_t, std::string> ErrorInfo::errorDict() const {
    std::lock_guard lock(m_lock);
    return m_errorDict;
}

void ErrorInfo::setErrorDict(std::map<std::uint64_t, std::string> dict) {
    std::lock_guard lock(m_lock);
    m_errorDict = std::move(dict);
}

std::optional<std::string> ErrorInfo::entry(std::uint64_t number) const {
    std::lock_guard lock(m_lock);
    const auto it = m_errorDict.find(number);
    if (it == m_errorDict.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> ErrorInfo::errorInfoForTag(std::uint64_t tag, std::int64_t code) {
    if (code < 0) return localized(currentUserIsOnLine() ? kNetworkExceptionKey : kOfflineTipKey);
    return sharedInstance().entry(tag + static_cast<std::uint64_t>(code));
}

std::optional<std::string> ErrorInfo::errorInfoForTag(std::uint64_t tag, std::int64_t code,
                                                      std::int64_t defaultCode) {
    auto& info = sharedInstance();
    if (auto text = info.entry(tag + static_cast<std::uint64_t>(code))) return text;
    return info.entry(tag + static_cast<std::uint64_t>(defaultCode));
}

}  // namespace ko
