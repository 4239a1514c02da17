#include "Biz/Facade/KoBMBaseCharacter.h"

#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Util/FileHelper.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKoBMImageManager.h"
#include "Biz/interfaces/IKoBMMessageService.h"
#include "Biz/interfaces/IKoChatManager.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "Biz/interfaces/IPersonManager.h"
#include "Biz/interfaces/IPublicAccountManager.h"
#include "platform/SerialQueue.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ko {

namespace {

// Portrait ids name files in "/heads": anything that could step out of it is refused.
bool isSafePortraitId(const std::string& id) {
    if (id == "." || id == "..") return false;
    return id.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool isUsablePath(const std::optional<std::string>& path) {
    std::error_code error;
    return path && std::filesystem::is_regular_file(*path, error) && FileHelper::getFileSize(*path) > 0;
}

std::optional<std::string> readWholeFile(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool isHttpPortraitType(std::int32_t type) {
    return type == 8 || type == 9 || type == 11 || type == 16;
}

}  // namespace

KoBMBaseCharacter::KoBMBaseCharacter(const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : m_bizFacadeImp(bizFacadeImp), m_queue(SerialQueue::create(kQueueLabel)) {}

KoBMBaseCharacter::KoBMBaseCharacter() = default;

KoBMBaseCharacter::~KoBMBaseCharacter() = default;

std::shared_ptr<KoBMContext> KoBMBaseCharacter::context() const {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    return server ? server->loginUserContext() : nullptr;
}

std::shared_ptr<IKoBMChatContext> KoBMBaseCharacter::openChatContext() {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    const auto service = server ? server->messageService() : nullptr;
    return service ? service->getChatContextByCharacter(shared_from_this()) : nullptr;
}

std::shared_ptr<IKoBMChat> KoBMBaseCharacter::chatHistory() {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    const auto service = server ? server->messageService() : nullptr;
    return service ? service->getChatByCharacter(shared_from_this()) : nullptr;
}

std::shared_ptr<KoBMObject> KoBMBaseCharacter::copy() const {
    return std::make_shared<KoBMBaseCharacter>(bizFacadeImp());
}

#define KO_CHARACTER_STRING(Getter, Setter, field)             \
    std::string KoBMBaseCharacter::Getter() const {            \
        return lockedField(field);                             \
    }                                                          \
    void KoBMBaseCharacter::Setter(const std::string& value) { \
        setLockedField(field, value);                          \
    }
KO_CHARACTER_STRING(displayName, setDisplayName, m_displayName)
KO_CHARACTER_STRING(staffName, setStaffName, m_staffName)
KO_CHARACTER_STRING(commentName, setCommentName, m_commentName)
KO_CHARACTER_STRING(pic_url, setPic_url, m_picUrl)
KO_CHARACTER_STRING(innerPortraitImage, setInnerPortraitImage, m_innerPortraitImage)
KO_CHARACTER_STRING(ID, setID, m_ID)
#undef KO_CHARACTER_STRING

std::string KoBMBaseCharacter::headPic() const {
    return lockedField(m_headPic);
}

std::string KoBMBaseCharacter::publicDisplayName() const {
    return displayName();
}

std::string KoBMBaseCharacter::groupDisplayName(std::int64_t /*groupId*/) const {
    return displayName();
}

std::string KoBMBaseCharacter::groupDisplayName(std::int64_t /*groupId*/,
                                                const std::string& /*defaultName*/) const {
    return displayName();
}

std::optional<std::string> KoBMBaseCharacter::userName() const {
    return lockedField(m_userName);
}

void KoBMBaseCharacter::setUserName(std::optional<std::string> value) {
    setLockedField(m_userName, std::move(value));
}

std::set<std::string> KoBMBaseCharacter::extraStaffNames() const {
    return lockedField(m_extraStaffNames);
}

void KoBMBaseCharacter::setExtraStaffNames(std::set<std::string> value) {
    setLockedField(m_extraStaffNames, std::move(value));
}

bool KoBMBaseCharacter::isRobot() const {
    const auto imp = bizFacadeImp();
    const auto accounts = imp ? imp->publicAccountManager() : nullptr;
    return accounts && accounts->isCharacterRobot(uid());
}

void KoBMBaseCharacter::setHeadPic(const std::optional<std::string>& value) {
    std::lock_guard guard(m_fieldLock);
    if (!value) {
        m_headPic.clear();
        return;
    }
    std::string cut = correctImageName(*value);
    if (cut != m_headPic) m_headPic = std::move(cut);
}

std::string KoBMBaseCharacter::correctImageName(const std::string& name) {
    return name.substr(0, name.find(';'));
}

std::optional<std::string> KoBMBaseCharacter::getPortraitImagePath() {
    const std::string pic = headPic();
    if (pic.empty()) return std::nullopt;
    if (!isSafePortraitId(pic)) {
        KO_LOG(LogHelper::kWarning, "Refuse a portrait id that is no plain file name: uid=" +
                                        std::to_string(uid()) + " headPic=" + pic);
        return std::nullopt;
    }
    const auto store = headPictureStore();
    const auto path = store ? store->getHeadResourcePath(pic) : std::nullopt;
    if (!isUsablePath(path)) {
        KO_LOG(LogHelper::kInfo, "Try to download headPic: characterId=" + std::to_string(uid()) +
                                     ", charType=" + std::to_string(type()) + ", headPic=" + pic);
        portraitImage();
    }
    return path;
}

std::optional<std::string> KoBMBaseCharacter::getPortraitImageData() {
    return readWholeFile(getPortraitImagePath());
}

KoBMBaseCharacter::PortraitStart KoBMBaseCharacter::preparePortrait(const std::string& pic,
                                                                    std::optional<std::string>* usablePath) {
    if (!isSafePortraitId(pic)) {
        KO_LOG(LogHelper::kWarning, "Refuse a portrait id that is no plain file name: uid=" +
                                        std::to_string(uid()) + " headPic=" + pic);
        return PortraitStart::kRefused;
    }
    const auto store = headPictureStore();
    const auto path = store ? store->getHeadResourcePath(pic) : std::nullopt;
    if (isUsablePath(path)) {
        setInnerPortraitImage(pic);
        *usablePath = path;
        return PortraitStart::kReady;
    }
    if (innerPortraitImage() == pic) {
        KO_LOG(LogHelper::kInfo,
               "Erase the existed self.innerPortraitImage, for can not find the head in resource path: uid=" +
                   std::to_string(uid()) + " self.innerPortraitImage=" + pic + ",headPic=" + pic);
        setInnerPortraitImage("");
    }
    if (pic_url() == kBuiltInAppPicUrl) {
        KO_LOG(LogHelper::kInfo,
               "Stop download head, for self.pic_url = /todo_appcenter.png: headPic=" + pic);
        return PortraitStart::kBuiltIn;
    }
    return PortraitStart::kDownload;
}

std::string KoBMBaseCharacter::portraitImage() {
    const std::string pic = headPic();
    std::optional<std::string> path;
    switch (preparePortrait(pic, &path)) {
        case PortraitStart::kReady:
        case PortraitStart::kBuiltIn:
            return pic;
        case PortraitStart::kRefused:
            return {};
        case PortraitStart::kDownload:
            startPortraitDownload(pic, nullptr);
            break;
    }
    return innerPortraitImage();
}

void KoBMBaseCharacter::setPortraitImage(const std::string& key) {
    KO_LOG(LogHelper::kDebug,
           "Set self.innerPortraitImage for receiving Notify-head event: self.innerPortraitImage=" + key +
               ", currentUser=" + std::to_string(uid()) + ", characterType=" + std::to_string(type()));
    setInnerPortraitImage(key);
}

void KoBMBaseCharacter::getPoraitImageWithBlock(PortraitCallback completion) {
    const auto complete = [&completion](const std::optional<std::string>& image, const Error& error) {
        if (completion) completion(image, error);
    };
    const std::string pic = headPic();
    if (pic.empty()) {
        complete(std::nullopt, Error(kEmptyHeadPicDomain, -1));
        return;
    }
    std::optional<std::string> path;
    switch (preparePortrait(pic, &path)) {
        case PortraitStart::kReady:
            complete(readWholeFile(path), Error{});
            return;
        case PortraitStart::kRefused:
            complete(std::nullopt, Error(kUnsafeHeadPicDomain, -1));
            return;
        case PortraitStart::kBuiltIn: {
            const auto store = headPictureStore();
            complete(readWholeFile(store ? store->builtInPicturePath(kBuiltInAppPicture) : std::nullopt),
                     Error{});
            return;
        }
        case PortraitStart::kDownload:
            startPortraitDownload(pic, std::move(completion));
            return;
    }
}

void KoBMBaseCharacter::startPortraitDownload(const std::string& pic, PortraitCallback completion) {
    const auto store = headPictureStore();
    if (!store) {
        KO_LOG(LogHelper::kWarning, "No picture store for the portrait: uid=" + std::to_string(uid()));
        if (completion) completion(std::nullopt, Error("downloadHeadResource no store", -1));
        return;
    }
    std::weak_ptr<KoBMBaseCharacter> weakSelf = weak_from_this();
    const bool http = isHttpPortraitType(type());
    const std::string url = pic_url();
    const bool logFailure = !http || static_cast<bool>(completion);
    auto finish = [weakSelf, http, url, pic, logFailure, completion = std::move(completion)](
                      const std::optional<std::string>& path, const Error& error) {
        const auto self = weakSelf.lock();
        if (!self) return;
        if (error) {
            if (logFailure)
                KO_LOG(LogHelper::kError, "Faile to download head: uid=" + std::to_string(self->uid()) +
                                              " headPic=" + pic + ", err=" + error.describe());
            if (completion) completion(std::nullopt, error);
            return;
        }
        const std::string key = http ? StringHelper::MD5(url).value_or("") : pic;
        ExecutionHelper::invokeQueue(self->m_queue, [weakSelf, key, path, completion] {
            if (const auto character = weakSelf.lock())
                character->applyDownloadedPortrait(key, path, completion);
        });
    };
    if (http)
        store->downloadHeadResourceWithHttp(url, std::move(finish));
    else
        store->downloadHeadResource(pic, std::move(finish));
}

void KoBMBaseCharacter::applyDownloadedPortrait(const std::string& key,
                                                const std::optional<std::string>& path,
                                                const PortraitCallback& completion) {
    const std::string old = innerPortraitImage();
    setInnerPortraitImage(key);
    didChangeValue(kPortraitImageKey, std::any(old), std::any(key));
    notifyManagersOfPortrait();
    if (completion) completion(readWholeFile(path), Error{});
}

void KoBMBaseCharacter::notifyManagersOfPortrait() {
    const auto imp = bizFacadeImp();
    if (!imp) return;
    switch (type()) {
        case 8:
        case 16:
            if (const auto accounts = imp->publicAccountManager()) accounts->notifyPortraitUpdate(uid());
            break;
        case 11:
            if (const auto accounts = imp->publicAccountManager())
                accounts->notifyPortraitUpdate(portraitAgentId());
            break;
        case 3:
            if (const auto persons = imp->personManager()) persons->notifyPortraitUpdate(uid());
            break;
        case 4:
            if (const auto chats = imp->koChatManager()) chats->notifyPortraitUpdate(uid());
            break;
        default:
            break;
    }
}

std::string KoBMBaseCharacter::description() const {
    KoBMObject::Json object = KoBMObject::Json::object();
    object["chatID"] = uid();
    object["charactType"] = type();
    object["name"] = displayName();
    return MiscHelper::jsonStringFromObject(object);
}

namespace {

// The numeric fields by name, with their getters and setters as 64-bit values.
struct KoBMBaseCharacterNumberKey {
    const char* name;
    std::int64_t (*get)(const KoBMBaseCharacter&);
    void (*set)(KoBMBaseCharacter&, std::int64_t);
};

#define KO_CHARACTER_NUMBER_KEY(name, Type, getter, setter)                                     \
    KoBMBaseCharacterNumberKey {                                                                \
        name, [](const KoBMBaseCharacter& c) { return static_cast<std::int64_t>(c.getter()); }, \
            [](KoBMBaseCharacter& c, std::int64_t v) { c.setter(static_cast<Type>(v)); }        \
    }
const KoBMBaseCharacterNumberKey kCharacterNumberKeys[] = {
    KO_CHARACTER_NUMBER_KEY("isMemberLoaded", bool, isMemberLoaded, setIsMemberLoaded),
    KO_CHARACTER_NUMBER_KEY("type", std::int32_t, type, setType),
    KO_CHARACTER_NUMBER_KEY("relation", std::int32_t, relation, setRelation),
    KO_CHARACTER_NUMBER_KEY("friendee_relation", std::int32_t, friendee_relation, setFriendee_relation),
    KO_CHARACTER_NUMBER_KEY("zantoer_info", std::uint32_t, zantoer_info, setZantoer_info),
    KO_CHARACTER_NUMBER_KEY("auto_validate", std::int32_t, auto_validate, setAuto_validate),
    KO_CHARACTER_NUMBER_KEY("platform", std::int32_t, platform, setPlatform),
    KO_CHARACTER_NUMBER_KEY("tmsg_policy", std::int32_t, tmsg_policy, setTmsg_policy),
    KO_CHARACTER_NUMBER_KEY("uid", std::int64_t, uid, setUid),
    KO_CHARACTER_NUMBER_KEY("orderValue", std::int64_t, orderValue, setOrderValue),
    KO_CHARACTER_NUMBER_KEY("friendlyLevel", std::int64_t, friendlyLevel, setFriendlyLevel),
    KO_CHARACTER_NUMBER_KEY("timeStamp", std::int64_t, timeStamp, setTimeStamp),
};
#undef KO_CHARACTER_NUMBER_KEY

const char* const kCharacterTextKeys[] = {"displayName", "headPic",     "pic_url", "staffName",
                                          "userName",    "commentName", "ID"};

}  // namespace

void KoBMBaseCharacter::declareKeys(KeyLevels& levels) const {
    KoBMObject::declareKeys(levels);
    std::vector<std::string> keys;
    for (const auto& key : kCharacterNumberKeys) keys.emplace_back(key.name);
    for (const char* key : kCharacterTextKeys) keys.emplace_back(key);
    levels.push_back({typeid(KoBMBaseCharacter), std::move(keys)});
}

bool KoBMBaseCharacter::readKey(std::string_view key, Json& value) const {
    for (const auto& number : kCharacterNumberKeys) {
        if (key != number.name) continue;
        value = number.get(*this);
        return true;
    }
    if (key == "displayName")
        value = displayName();
    else if (key == "headPic")
        value = headPic();
    else if (key == "pic_url")
        value = pic_url();
    else if (key == "staffName")
        value = staffName();
    else if (key == "userName")
        value = userName() ? Json(*userName()) : Json();
    else if (key == "commentName")
        value = commentName();
    else if (key == "ID")
        value = ID();
    else
        return KoBMObject::readKey(key, value);
    return true;
}

bool KoBMBaseCharacter::writeKey(std::string_view key, const Json& value) {
    for (const auto& number : kCharacterNumberKeys) {
        if (key != number.name) continue;
        if (value.is_number_integer() || value.is_boolean())
            number.set(*this, value.is_boolean() ? value.get<bool>() : value.get<std::int64_t>());
        return true;
    }
    const bool text = value.is_string();
    if (key == "displayName") {
        if (text) setDisplayName(value.get<std::string>());
    } else if (key == "headPic") {
        if (text || value.is_null())
            setHeadPic(text ? std::optional(value.get<std::string>()) : std::nullopt);
    } else if (key == "pic_url") {
        if (text) setPic_url(value.get<std::string>());
    } else if (key == "staffName") {
        if (text) setStaffName(value.get<std::string>());
    } else if (key == "userName") {
        if (text || value.is_null())
            setUserName(text ? std::optional(value.get<std::string>()) : std::nullopt);
    } else if (key == "commentName") {
        if (text) setCommentName(value.get<std::string>());
    } else if (key == "ID") {
        // read-only
    } else {
        return KoBMObject::writeKey(key, value);
    }
    return true;
}

KoBMSystem::KoBMSystem(const std::shared_ptr<BizFacadeImp>& bizFacadeImp) : KoBMBaseCharacter(bizFacadeImp) {
    setType(1);
}

std::string KoBMSystem::version() const {
    std::lock_guard guard(m_versionLock);
    return m_version;
}

void KoBMSystem::setVersion(const std::string& value) {
    std::lock_guard guard(m_versionLock);
    m_version = value;
}

KoBMWebIMModel::KoBMWebIMModel(std::shared_ptr<const ILocalizedStrings> strings)
    : m_strings(std::move(strings)) {
    setType(17);
}

std::string KoBMWebIMModel::displayName() const {
    if (!m_webimName.empty()) return m_webimName;
    return m_strings ? m_strings->localizedString("VIDEO_WEB_JOIN") : std::string("VIDEO_WEB_JOIN");
}

}  // namespace ko
