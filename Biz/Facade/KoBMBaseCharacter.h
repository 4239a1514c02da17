// ko::KoBMBaseCharacter: the common base of everything that can be the other
// side of a chat (persons, the signed-in user, group chats, public accounts,
// apps, robots, rooms, web participants, the system). It carries the identity,
// the names, the relation fields and the portrait logic: which local picture
// shows the character and how a missing one is fetched, from the image server
// by resource id or over HTTP by URL (types 8, 9, 11 and 16).
//
// Portrait ids become file names in the user's "/heads" folder, so an id that
// could leave that folder (".", "..", or one holding "/", "\" or NUL) gives no
// portrait and a warning before any path is made.
//
// Also here: KoBMSystem (the system as chat partner) and KoBMWebIMModel (a web
// participant of a conference).
//
// Thread affinity: every field may be read and written from any thread.
// Download results are applied on the character's own serial queue
// "my_character_queue"; the character is held weakly while a download runs,
// so a character gone by then gets nothing applied and calls no completion.
// Observers of "portraitImage" are told on that queue.
#pragma once

#include "Biz/Facade/KoBMObject.h"
#include "Biz/interfaces/IKoBMBaseCharacter.h"
#include "platform/Error.h"
#include "platform/KvoSubject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ko {

class BizFacadeImp;
class IKoBMChat;
class IKoBMChatContext;
class ILocalizedStrings;
class KoBMContext;
class SerialQueue;

class KoBMBaseCharacter : public KoBMObject,
                          public KvoSubject,
                          public IKoBMBaseCharacter,
                          public std::enable_shared_from_this<KoBMBaseCharacter> {
public:
    static constexpr const char* kQueueLabel = "my_character_queue";
    static constexpr const char* kPortraitImageKey = "portraitImage";
    // The built-in picture some apps name instead of a real portrait.
    static constexpr const char* kBuiltInAppPicUrl = "./todo_appcenter.png";
    static constexpr const char* kBuiltInAppPicture = "todo_appcenter.png";
    static constexpr const char* kEmptyHeadPicDomain = "headpic 为空 图片获取失败";
    static constexpr const char* kUnsafeHeadPicDomain = "headpic unsafe";

    // The picture bytes (none when unreadable) and an error (empty on success).
    using PortraitCallback = std::function<void(const std::optional<std::string>& image, const Error& error)>;

    explicit KoBMBaseCharacter(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    ~KoBMBaseCharacter() override;

    // --- Chat objects ------------------------------------------------------------
    std::shared_ptr<KoBMContext> context() const;
    std::shared_ptr<IKoBMChatContext> openChatContext();
    std::shared_ptr<IKoBMChat> chatHistory();

    std::shared_ptr<KoBMObject> copy() const override;

    // --- Names ---------------------------------------------------------------
    std::string displayName() const override;
    void setDisplayName(const std::string& value);
    virtual std::string publicDisplayName() const;
    virtual std::string groupDisplayName(std::int64_t groupId) const;
    std::string groupDisplayName(std::int64_t groupId, const std::string& defaultName) const override;
    std::optional<std::string> userName() const override;
    void setUserName(std::optional<std::string> value);
    std::string staffName() const;
    void setStaffName(const std::string& value);
    std::set<std::string> extraStaffNames() const;
    void setExtraStaffNames(std::set<std::string> value);
    std::string commentName() const;
    void setCommentName(const std::string& value);
    std::string ID() const;

    // True for a robot's uid, as the public account manager tells.
    virtual bool isRobot() const;

    // --- Identity and relation fields -----------------------------------------------
    std::int64_t uid() const override { return m_uid; }
    void setUid(std::int64_t value) { m_uid = value; }
    std::int32_t type() const override { return m_type; }
    void setType(std::int32_t value) { m_type = value; }
    bool isMemberLoaded() const { return m_isMemberLoaded; }
    void setIsMemberLoaded(bool value) { m_isMemberLoaded = value; }
    std::int32_t relation() const { return m_relation; }
    void setRelation(std::int32_t value) { m_relation = value; }
    std::int32_t friendee_relation() const { return m_friendeeRelation; }
    void setFriendee_relation(std::int32_t value) { m_friendeeRelation = value; }
    std::uint32_t zantoer_info() const { return m_zantoerInfo; }
    void setZantoer_info(std::uint32_t value) { m_zantoerInfo = value; }
    std::int32_t auto_validate() const { return m_autoValidate; }
    void setAuto_validate(std::int32_t value) { m_autoValidate = value; }
    std::int32_t platform() const { return m_platform; }
    void setPlatform(std::int32_t value) { m_platform = value; }
    std::int32_t tmsg_policy() const { return m_tmsgPolicy; }
    void setTmsg_policy(std::int32_t value) { m_tmsgPolicy = value; }
    std::int64_t orderValue() const { return m_orderValue; }
    void setOrderValue(std::int64_t value) { m_orderValue = value; }
    std::int64_t friendlyLevel() const { return m_friendlyLevel; }
    void setFriendlyLevel(std::int64_t value) { m_friendlyLevel = value; }
    std::int64_t timeStamp() const { return m_timeStamp; }
    void setTimeStamp(std::int64_t value) { m_timeStamp = value; }
    std::shared_ptr<BizFacadeImp> bizFacadeImp() const { return m_bizFacadeImp.lock(); }
    const std::shared_ptr<SerialQueue>& queue() const { return m_queue; }

    // --- Portrait ---------------------------------------------------------------
    std::string headPic() const;
    // Keeps the part before the first ";"; the current value changes nothing;
    // none clears it.
    void setHeadPic(const std::optional<std::string>& value);
    static std::string correctImageName(const std::string& name);
    std::string pic_url() const;
    void setPic_url(const std::string& value);
    std::string innerPortraitImage() const;
    void setInnerPortraitImage(const std::string& value);

    // The local portrait file, usable or not, or none; a missing file starts a download.
    std::optional<std::string> getPortraitImagePath();
    // The bytes of that file, or none.
    std::optional<std::string> getPortraitImageData();
    // The resource key of the portrait to show; may start a download. Empty
    // while one runs.
    std::string portraitImage();
    // Sets the key of the portrait known to be on disk (the server's head-change notice).
    void setPortraitImage(const std::string& key);
    // Delivers the portrait, fetching it when needed; `completion` may be empty.
    void getPoraitImageWithBlock(PortraitCallback completion);

    // {"chatID": uid, "charactType": type, "name": display name} as compact JSON.
    std::string description() const;

protected:
    // The constructor of the characters made without registry and queue.
    KoBMBaseCharacter();
    // The id that stands for a group app at the public account manager.
    virtual std::int64_t portraitAgentId() const { return uid(); }
    void setID(const std::string& value);
    // The fields by their names ("uid", "relation", "headPic", ...); a value
    // of the wrong kind is ignored.
    void declareKeys(KeyLevels& levels) const override;
    bool readKey(std::string_view key, Json& value) const override;
    bool writeKey(std::string_view key, const Json& value) override;

private:
    enum class PortraitStart { kReady, kBuiltIn, kRefused, kDownload };
    // Steps shared by portraitImage() and getPoraitImageWithBlock().
    PortraitStart preparePortrait(const std::string& headPic, std::optional<std::string>* usablePath);
    void startPortraitDownload(const std::string& headPic, PortraitCallback completion);
    void applyDownloadedPortrait(const std::string& key, const std::optional<std::string>& path,
                                 const PortraitCallback& completion);
    void notifyManagersOfPortrait();
    // Reads and writes of the fields under m_fieldLock.
    template <class T>
    T lockedField(const T& field) const {
        std::lock_guard guard(m_fieldLock);
        return field;
    }
    template <class T>
    void setLockedField(T& field, T value) {
        std::lock_guard guard(m_fieldLock);
        field = std::move(value);
    }

    std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
    std::shared_ptr<SerialQueue> m_queue;

    std::atomic<bool> m_isMemberLoaded{false};
    std::atomic<std::int32_t> m_type{0};
    std::atomic<std::int32_t> m_relation{0};
    std::atomic<std::int32_t> m_friendeeRelation{0};
    std::atomic<std::uint32_t> m_zantoerInfo{0};
    std::atomic<std::int32_t> m_autoValidate{0};
    std::atomic<std::int32_t> m_platform{0};
    std::atomic<std::int32_t> m_tmsgPolicy{0};
    std::atomic<std::int64_t> m_uid{0};
    std::atomic<std::int64_t> m_orderValue{0};
    std::atomic<std::int64_t> m_friendlyLevel{0};
    std::atomic<std::int64_t> m_timeStamp{0};

    mutable std::mutex m_fieldLock;
    std::string m_displayName;
    std::string m_headPic;
    std::string m_picUrl;
    std::string m_staffName;
    std::set<std::string> m_extraStaffNames;
    std::optional<std::string> m_userName;
    std::string m_ID;
    std::string m_commentName;
    std::string m_innerPortraitImage;
};

// The system as chat partner: type 1 (15 for the group assistant, 6 or 7 with
// uid 103 for the sender of notices).
class KoBMSystem : public KoBMBaseCharacter {
public:
    explicit KoBMSystem(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    std::string version() const;
    void setVersion(const std::string& value);
    std::int64_t teamId() const { return 0; }

private:
    mutable std::mutex m_versionLock;
    std::string m_version;
};

// A web participant of a conference: type 17, platform "webim", no registry
// and no queue. Shown by its web name, else the localised "VIDEO_WEB_JOIN".
class KoBMWebIMModel : public KoBMBaseCharacter {
public:
    explicit KoBMWebIMModel(std::shared_ptr<const ILocalizedStrings> strings = nullptr);
    std::string displayName() const override;
    std::string webimName() const { return m_webimName; }
    void setWebimName(const std::string& value) { m_webimName = value; }
    std::string plat() const { return m_plat; }
    void setPlat(const std::string& value) { m_plat = value; }

private:
    std::shared_ptr<const ILocalizedStrings> m_strings;
    std::string m_webimName;
    std::string m_plat = "webim";
};

}  // namespace ko
