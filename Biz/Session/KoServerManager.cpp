// The server session manager's creation, login and the session it builds on
// success: user, system character, saved account, context and database,
// consoles; login failure, login_ready, the device code, logout. The
// connection status, presence and event routing are in
// KoServerManagerConnection.cpp.
//
// No log line written here carries a session cookie, token or password: the
// login lines name the login name and the result's lid type only.
#include "Biz/Session/KoServerManager.h"

#include "Biz/Common/KoBMUtilConsoleService.h"
#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Facade/KoBMContext.h"
#include "Biz/Facade/KoBMContextPartsFactory.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSOfflineDelayHandler.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKoBMAppUserManager.h"
#include "Biz/interfaces/IKoServerSessionNeighbours.h"
#include "Biz/interfaces/IPreferenceManager.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace ko {

namespace {

// What the manager uses while the neighbouring subsystems are not built:
// nothing is made, fetched or refreshed. The device code is kept for the run
// so that every login_ready of a run carries the same one.
class KoServerSessionNeighboursNone final : public IKoServerSessionNeighbours {
public:
    std::shared_ptr<IKoBMSessionMessageService> makeMessageService(
        const std::shared_ptr<BizFacadeImp>&) override {
        return nullptr;
    }
    std::shared_ptr<IKoBMResourceConsoleService> makeResourceConsole(
        const std::shared_ptr<BizFacadeImp>&) override {
        return nullptr;
    }
    std::shared_ptr<IKoBMMultiClientConsoleService> makeMultiClientConsole(
        const std::shared_ptr<BizFacadeImp>&) override {
        return nullptr;
    }
    void getCurrentUser(const std::shared_ptr<KoBMContext>&, CurrentUserResult) override {}
    void refreshCurrentUserStaffInfo(const std::shared_ptr<KoBMContext>&, std::int64_t, const std::string&,
                                     const std::string&, std::function<void(const Error&)> result) override {
        if (result) result(Error("KoServerManager", -1, "staff information cannot be refreshed"));
    }
    void setupCloudNodeDatabase() override {}
    bool deleteExpirationStaffs(Error*) override { return true; }
    void clearAllUploadImageQueue(const std::shared_ptr<KoBMContext>&) override {}
    std::optional<std::string> deviceUUID(const std::shared_ptr<KoBMContext>&, std::int64_t userId) override {
        std::lock_guard lock(m_lock);
        const auto it = m_deviceUUIDs.find(userId);
        if (it == m_deviceUUIDs.end()) return std::nullopt;
        return it->second;
    }
    void setDeviceUUID(const std::shared_ptr<KoBMContext>&, std::int64_t userId,
                       const std::string& value) override {
        std::lock_guard lock(m_lock);
        m_deviceUUIDs[userId] = value;
    }
    void refreshKoDNSWithFailedBizType(const std::string&) override {}
    std::optional<std::string> getManualConfigs() override { return std::nullopt; }
    void checkClearIpCache(bool) override {}
    void koLogin() override {}
    void koException(const std::string&) override {}

private:
    std::mutex m_lock;
    std::map<std::int64_t, std::string> m_deviceUUIDs;
};

void koServerManagerLog(int level, int line, const std::string& text) {
    if (LogHelper::willLog(level))
        LogHelper::logWithLevel(level, LogHelper::tag("KoServerManager", line), text);
}

}  // namespace

std::shared_ptr<KoServerManager> KoServerManager::create(const std::shared_ptr<BizFacadeImp>& imp) {
    return create(imp, Parts());
}

std::shared_ptr<KoServerManager> KoServerManager::create(const std::shared_ptr<BizFacadeImp>& imp,
                                                         Parts parts) {
    auto manager = std::make_shared<KoServerManager>(PassKey{}, imp, std::move(parts));
    manager->init();
    return manager;
}

KoServerManager::KoServerManager(PassKey, const std::shared_ptr<BizFacadeImp>& imp, Parts parts)
    : BaseManager(imp, "KoServerManager"),
      m_parts(std::move(parts)),
      m_neighbours(m_parts.neighbours ? m_parts.neighbours
                                      : std::make_shared<KoServerSessionNeighboursNone>()),
      m_eventCenter(m_parts.eventCenter ? m_parts.eventCenter : &KOIMSClient::eventCenter()) {}

KoServerManager::~KoServerManager() = default;

void KoServerManager::init() {
    setupKoClient();
    m_eventQueue = std::make_shared<OperationQueue>(kEventQueueName, kEventQueueConcurrency);
    m_connectionStatus = kConnectionStatusDisconnected;
    m_manualOffline = false;
    m_statusPort = EventPort::create(WeakOwner(static_cast<const void*>(this)));
}

std::weak_ptr<KoServerManager> KoServerManager::weakSelf() {
    return std::static_pointer_cast<KoServerManager>(shared_from_this());
}

std::shared_ptr<IStatisticManager> KoServerManager::statistics() const {
    if (m_parts.statistics) return m_parts.statistics;
    const auto imp = bizFacadeImp();
    return imp ? std::dynamic_pointer_cast<IStatisticManager>(imp->managerForClass("StatisticManager"))
               : nullptr;
}

void KoServerManager::setupKoClient() {
    auto client = m_parts.client;
    if (!client) {
        KOIMSClient::Parts clientParts;
        clientParts.statistics = m_parts.statistics;
        client = KOIMSClient::create(std::move(clientParts));
    }
    {
        std::lock_guard lock(m_lock);
        m_client = client;
    }
    setupOfflineDelayHandler();
    const auto weak = weakSelf();
    client->setUserStateChangeBlock([weak](const KOIMSUserStateChange& change) {
        if (const auto self = weak.lock()) self->notifyServerEvent(change);
    });
    client->setOfflineDelayBlock([weak](const std::optional<KOIMSUserStateChange>& change) {
        if (const auto self = weak.lock()) self->offlineDelayEvent(change);
    });

    std::string config;
    if (const auto manual = m_neighbours->getManualConfigs(); manual && !manual->empty()) {
        config = *manual;
        m_manualConfigEnable = true;
    } else {
        m_manualConfigEnable = false;
        config = Environment::koCoreConfigs();
    }
    if (config.empty()) {
        koServerManagerLog(LogHelper::kError, __LINE__, "no core configuration: the IM client is not set up");
        return;
    }
    client->setConfig(config);
}

// ---- accessors

LoginInfo KoServerManager::loginInfo() const {
    std::lock_guard lock(m_lock);
    return m_loginInfo;
}

void KoServerManager::setLoginInfo(const LoginInfo& info) {
    std::lock_guard lock(m_lock);
    m_loginInfo = info;
}

void KoServerManager::updateLoginInfo(const std::function<void(LoginInfo&)>& change) {
    std::lock_guard lock(m_lock);
    change(m_loginInfo);
}

std::shared_ptr<KOIMSClient> KoServerManager::imsClient() const {
    std::lock_guard lock(m_lock);
    return m_client;
}

std::shared_ptr<KoBMUser> KoServerManager::currentLoginUser() const {
    std::lock_guard lock(m_lock);
    return m_loginUser;
}

std::shared_ptr<IKoBMUser> KoServerManager::loginUser() const {
    return currentLoginUser();
}

std::shared_ptr<KOIMServer> KoServerManager::koIMSServer() const {
    return imsClient();
}

std::shared_ptr<IKoBMMessageService> KoServerManager::messageService() const {
    std::lock_guard lock(m_lock);
    return m_messageService;
}

std::shared_ptr<KoBMContext> KoServerManager::loginUserContext() const {
    std::lock_guard lock(m_lock);
    return m_context;
}

std::shared_ptr<IKoBMBaseCharacter> KoServerManager::system() const {
    std::lock_guard lock(m_lock);
    return m_system;
}

std::shared_ptr<ZTDatabaseUpdater> KoServerManager::dbUpdater() const {
    std::lock_guard lock(m_lock);
    return m_dbUpdater;
}

std::shared_ptr<KoBMUtilConsoleService> KoServerManager::util() const {
    std::lock_guard lock(m_lock);
    return m_util;
}

std::shared_ptr<IKoBMResourceConsoleService> KoServerManager::resource() const {
    std::lock_guard lock(m_lock);
    return m_resource;
}

std::shared_ptr<IKoBMMultiClientConsoleService> KoServerManager::multiClient() const {
    std::lock_guard lock(m_lock);
    return m_multiClient;
}

bool KoServerManager::isNetworkAvailable() const {
    const auto client = imsClient();
    return client && client->isNetworkAvailable();
}

bool KoServerManager::isInSleepMode() const {
    const auto client = imsClient();
    return client && client->isInSleepMode();
}

std::uint64_t KoServerManager::currentDbSize() const {
    const auto updater = dbUpdater();
    if (!updater || !updater->databasePool()) return 0;
    std::error_code error;
    const auto size = std::filesystem::file_size(updater->databasePool()->DBPath(), error);
    return error ? 0 : size;
}

void KoServerManager::cleanUpDb() {
    for (const auto& pool : ZTKoDatabasePool::dataBasePools())
        if (pool) pool->destroy();
}

void KoServerManager::set_retrylogin_interval(const std::string& config, std::uint32_t maxDelayMs) {
    dispatchAsyncManagerQueueWithBlock([this, config, maxDelayMs] {
        if (const auto client = imsClient()) client->set_retrylogin_interval(config, maxDelayMs);
    });
}

std::int32_t KoServerManager::getNetworkStatus() const {
    const auto client = imsClient();
    return client ? client->getNetworkStatus() : -1;
}

void KoServerManager::updateLastMouseOrKeyTimestamp() {
    m_lastMouseOrKeyTimestamp =
        std::chrono::duration<double>(Clock::defaultClock()->wallNow().time_since_epoch()).count();
}

void KoServerManager::refreshOnlineDeviceList(DeviceListResult result) {
    if (const auto console = multiClient()) {
        console->refreshOnlineDeviceList(std::move(result));
        return;
    }
    if (result) result(nullptr, Error("KoServerManager", -1, "no session"));
}

nlohmann::ordered_json KoServerManager::getOnlineDeviceList() {
    const auto console = multiClient();
    return console ? console->getOnlineDeviceList() : nlohmann::ordered_json();
}

void KoServerManager::refreshCurrentUserStaffInfo(std::function<void(const Error&)> result) {
    const auto user = currentLoginUser();
    if (!user) {
        if (result) result(Error("KoServerManager", -1, "nobody is signed in"));
        return;
    }
    const auto fields = user->fields();
    m_neighbours->refreshCurrentUserStaffInfo(loginUserContext(), fields.uid, fields.staffNextQtid,
                                              fields.deviceMd5, std::move(result));
}

void KoServerManager::updateCurrentUserWithZtuss(const std::string& ztuss, const std::string& stoken) {
    if (const auto user = currentLoginUser()) {
        user->update([&](KoBMUserFields& f) {
            f.koZtuss = ztuss;
            f.koSToken = stoken;
        });
    }
}

// ---- login

void KoServerManager::login(const LoginInfo& info, LoginCallback callback) {
    setLoginInfo(info);
    const auto weak = weakSelf();
    dispatchAsyncManagerQueueWithBlock([this, weak, callback = std::move(callback)] {
        const auto client = imsClient();
        const auto current = loginInfo();
        koServerManagerLog(LogHelper::kInfo, __LINE__, "开始登录:" + current.loginName);
        if (!client) {
            loginFailed(Error("Server", -1, "the IM client is shut down"), nullptr, callback);
            return;
        }
        client->connectWithLoginInfo(
            current, [weak, callback](std::shared_ptr<const KoIMSLoginInfo> result, const Error& error) {
                if (const auto self = weak.lock()) self->connectAnswered(std::move(result), error, callback);
            });
        m_neighbours->checkClearIpCache(false);
    });
}

void KoServerManager::connectAnswered(std::shared_ptr<const KoIMSLoginInfo> result, const Error& error,
                                      LoginCallback callback) {
    if (const auto stats = statistics()) {
        stats->loginCostTimeWatch(3);
        stats->recordLoginStage("conn_svr", false, nullptr);
    }
    // Success is an error object of code 200 that comes with a login result.
    const auto self = std::static_pointer_cast<KoServerManager>(shared_from_this());
    dispatchAsyncManagerQueueWithBlock([self, result, error, callback] {
        if (error.code == 200 && result)
            self->loginSuccess(result, self->loginInfo(), callback);
        else
            self->loginFailed(error, result, callback);
    });
}

void KoServerManager::loginSuccess(const std::shared_ptr<const KoIMSLoginInfo>& result,
                                   const std::optional<LoginInfo>& info, LoginCallback callback) {
    assertOnManagerQueue();
    if (!result) {
        loginFailed(Error("KoServerManager", -1, "no login result"), nullptr, std::move(callback));
        return;
    }
    koServerManagerLog(LogHelper::kInfo, __LINE__,
                       "登录成功:" + loginInfo().loginName + " lidType=" + std::to_string(result->lidType));
    m_neighbours->koLogin();
    updateLoginInfo([&](LoginInfo& stored) {
        if (!result->koUss.empty()) stored.kouss = result->koUss;
        if (!result->accToken.empty()) stored.accToken = result->accToken;
    });
    updateLoginAccount(result->account);
    const auto stats = statistics();
    if (stats) stats->recordLoginStage("init_userenv", true, nullptr);
    createCurrentUserWithloginName(*result);
    createCurrentSystem();
    saveLoginUserInfo(*result, info);
    prepareUserConsoleWithUserId(static_cast<std::int64_t>(result->imid));
    if (stats) {
        stats->loginCostTimeWatch(4);
        stats->recordLoginStage("init_userenv", false, nullptr);
    }
    if (const auto user = currentLoginUser()) user->setStatusType(loginInfo().userStatus);
    asyncUpdateCurrentUser();
    registerKoIMObserver();
    if (callback) callback({}, Error());

    if (const auto client = imsClient()) client->saveConnectionData(true);
    if (stats) stats->sendCommonEventLog("db_info", {{"size", currentDbSize()}});
}

void KoServerManager::updateLoginAccount(const std::string& account) {
    updateLoginInfo([&](LoginInfo& info) {
        if (account.empty() || account == info.accountId) return;
        if (info.loginName == info.accountId && info.koztuss.empty() && !info.kouss.empty()) {
            info.loginName = account;
            info.loginPassword.clear();
        }
        info.accountId = account;
    });
}

void KoServerManager::createCurrentUserWithloginName(const KoIMSLoginInfo& result) {
    const auto info = loginInfo();
    std::shared_ptr<KoBMUser> user;
    {
        std::lock_guard lock(m_lock);
        if (!m_loginUser) {
            m_loginUser = std::make_shared<KoBMUser>();
            m_loginUser->update([&](KoBMUserFields& f) {
                f.userName = result.account.empty() ? info.accountId : result.account;
                f.displayName = info.loginName;
                f.statusType = info.userStatus;
            });
        }
        user = m_loginUser;
    }
    user->update([&](KoBMUserFields& f) {
        if (!result.account.empty()) f.userName = result.account;
        f.uid = static_cast<std::int64_t>(result.imid);
        f.isZantoer = result.zantoer != 0;
        f.visible_ip = result.visibleIp;
        if (!result.accToken.empty()) f.accToken = result.accToken;
        f.koUss = result.koUss;
        f.koZtuss = info.koztuss.empty() ? result.ztuss : info.koztuss;
        f.koSToken = info.kostoken.empty() ? result.stoken : info.kostoken;
        f.loginToken.clear();
        f.eapToken = info.eapToken;
        f.tid = info.tid;
        f.taccount = info.taccount;
    });
}

void KoServerManager::createCurrentSystem() {
    std::lock_guard lock(m_lock);
    if (!m_system) m_system = std::make_shared<KoBMSystem>(bizFacadeImp());
}

void KoServerManager::saveLoginUserInfo(const KoIMSLoginInfo& result, const std::optional<LoginInfo>& given) {
    updateLoginInfo([&](LoginInfo& info) { info.lidType = result.lidType; });
    const auto info = loginInfo();
    const auto users = m_parts.appUsers;
    if (!users) return;
    const auto uid = static_cast<std::int64_t>(result.imid);
    auto saved = users->getAppUserByUid(uid);
    KoBMAppUser account = saved ? *saved : KoBMAppUser{};
    account.userId = uid;
    account.isZantoer = result.zantoer != 0;
    account.koZtuss = given && !given->koztuss.empty() ? given->koztuss : result.ztuss;
    account.kostoken = given && !given->kostoken.empty() ? given->kostoken : result.stoken;
    account.loginName = info.loginName;
    const bool enterprise = info.accountType == 1 || (given && given->accountType == 1);
    account.passWord = enterprise ? info.loginPassword : std::string();
    account.loginStatus = info.userStatus;
    account.autoLogin = info.isAutoLogin;
    account.lidType = info.lidType;
    account.countryCode = info.countryCode;
    account.accountId = info.accountId;
    account.accountType = info.accountType;
    account.thirdUid = info.thirdUid;
    account.loginType = info.loginType;
    account.countryName = info.countryName;
    users->setAppUser(account);
    if ((given && !given->isSavePassword) || !info.isSavePassword) users->clearPassword(account);
}

void KoServerManager::prepareUserConsoleWithUserId(std::int64_t userId) {
    createContextForUser(userId);
    upgradeDatabase();
    createConsoleServices();
}

void KoServerManager::createContextForUser(std::int64_t userId) {
    if (loginUserContext()) return;
    auto context = KoBMContext::create(currentLoginUser(), imsClient(), bizFacadeImp());
    auto updater = std::make_shared<ZTDatabaseUpdater>(userId);
    {
        std::lock_guard lock(m_lock);
        m_dbUpdater = updater;
        m_context = context;
    }
    KoBMContextPartsFactory standardFactory;
    IKoBMContextFactory& factory = m_parts.contextFactory ? *m_parts.contextFactory : standardFactory;
    context->buildContextWithDBPool(updater->databasePool(), userId, factory);
    if (const auto& pool = updater->databasePool()) pool->drain();
    m_neighbours->setupCloudNodeDatabase();
    koServerManagerLog(
        LogHelper::kInfo, __LINE__,
        "登录版本号：version=" + Environment::versionName() + ", build=" + Environment::buildTime());
    const auto imp = bizFacadeImp();
    const auto preferences =
        imp ? std::dynamic_pointer_cast<IPreferenceManager>(imp->managerForClass("PreferenceManager"))
            : nullptr;
    if (preferences && preferences->isShowMultiLangName()) deleteExpirationDatas();
}

void KoServerManager::deleteExpirationDatas() {
    if (Environment::getCurrentLanguage() == 1) return;  // simplified Chinese
    auto& defaults = UserDefaults::standard();
    if (defaults.object(kStaffCleanedDefault)) return;
    Error error;
    if (m_neighbours->deleteExpirationStaffs(&error))
        defaults.setObject(kStaffCleanedDefault, 1);
    else
        koServerManagerLog(LogHelper::kInfo, __LINE__, "清理过期联系人数据失败：err=" + error.describe());
}

void KoServerManager::upgradeDatabase() {
    const auto updater = dbUpdater();
    if (!updater || !updater->databasePool()) return;
    if (updater->checkNeedUpdate()) {
        Error error;
        if (!updater->upgradeDatabaseWithObserver(&error))
            koServerManagerLog(LogHelper::kError, __LINE__, "database upgrade stopped: " + error.describe());
    }
}

void KoServerManager::createConsoleServices() {
    const auto imp = bizFacadeImp();
    if (!messageService()) {
        if (auto service = m_neighbours->makeMessageService(imp)) {
            service->addMessageListener("ConversationManager");
            std::lock_guard lock(m_lock);
            m_messageService = std::move(service);
        }
    }
    auto util = imp ? std::make_shared<KoBMUtilConsoleService>(imp) : nullptr;
    auto resource = m_neighbours->makeResourceConsole(imp);
    auto multiClient = m_neighbours->makeMultiClientConsole(imp);
    std::lock_guard lock(m_lock);
    m_util = std::move(util);
    m_resource = std::move(resource);
    m_multiClient = std::move(multiClient);
}

void KoServerManager::asyncUpdateCurrentUser() {
    const auto context = loginUserContext();
    const auto weak = weakSelf();
    m_neighbours->getCurrentUser(
        context, [weak](const std::shared_ptr<KoIMSUserQueryResult>& result, const Error& error) {
            const auto self = weak.lock();
            if (!self || !result || error) return;
            if (const auto user = self->currentLoginUser()) user->updateWithIMSUserQueryResult(*result);
        });
}

void KoServerManager::loginFailed(const Error& error, const std::shared_ptr<const KoIMSLoginInfo>& result,
                                  LoginCallback callback) {
    setConnectionStatus(kConnectionStatusDisconnected);
    LoginOutcome outcome;
    if (!error || error.code == 200) {
        outcome.loginResult = result;
    } else if (error.code == 405 || error.code == 487) {
        const auto it = error.userInfo.find(kKOIMSVerifyCodeNeededKey);
        if (it != error.userInfo.end()) outcome.verifyCodeInfo = KoIMSVerifyCodeInfo::fromJson(*it);
        if (!outcome.verifyCodeInfo) outcome.loginResult = result;
    } else {
        if (const auto client = imsClient()) client->saveConnectionData(false);
        if (error.code == kLinkFailedCode && isNetworkAvailable())
            m_neighbours->refreshKoDNSWithFailedBizType("login");
        outcome.loginResult = result;
    }
    koServerManagerLog(LogHelper::kInfo, __LINE__, "登录失败:" + error.describe());
    if (callback) callback(outcome, error);
}

// ---- login_ready

void KoServerManager::doLoginReady() {
    if (const auto stats = statistics()) stats->recordLoginStage("login_ready", true, nullptr);
    const auto weak = weakSelf();
    dispatchAsyncManagerQueueWithBlock([this, weak] {
        const auto client = imsClient();
        const auto module = client ? client->userModule() : nullptr;
        if (!module) {
            loginReadyAnswered(Error("Server", -1, "no IM client"));
            return;
        }
        const auto user = currentLoginUser();
        auto request = std::make_shared<KoIMSLoginReadyRequest>();
        request->setStatus(loginInfo().userStatus);
        request->setLocaleID(kLocaleId);
        request->setImversion(Environment::versionNameInServerFormat());
        request->setPcCode(getPcCodeByUserId(user ? user->uid() : 0));
        request->setAbility(kAbility);
        request->setPubAbility(true);
        module->userLoginReadyWithParam(request, [weak](const std::shared_ptr<KOIMSResponseObject>&,
                                                        const Error& error) {
            if (const auto self = weak.lock())
                self->dispatchAsyncManagerQueueWithBlock([self, error] { self->loginReadyAnswered(error); });
        });
    });
}

void KoServerManager::loginReadyAnswered(const Error& error) {
    const auto stats = statistics();
    if (error && error.code != 200) {
        koServerManagerLog(LogHelper::kInfo, __LINE__, "login_ready failed: " + error.describe());
        setCurrentUserOffine();
        if (stats)
            stats->sendLoginAlarmLogByStage("login_ready", std::nullopt, "loginReady error", error.code);
    } else {
        setConnectionStatus(kConnectionStatusOnline);
        if (stats) stats->recordLoginStage("login_ready", false, nullptr);
    }
    if (stats) stats->loginCostTimeWatch(5);
}

std::string KoServerManager::getPcCodeByUserId(std::int64_t userId) {
    const auto context = loginUserContext();
    if (auto stored = m_neighbours->deviceUUID(context, userId); stored && !stored->empty()) return *stored;
    auto code = StringHelper::generateGUID();
    m_neighbours->setDeviceUUID(context, userId, code);
    return code;
}

// ---- end of the link

void KoServerManager::manuallyDisconnect() {
    m_manualOffline = true;
    if (const auto client = imsClient()) {
        client->disconnect();
        client->setObserver({});
    }
    koServerManagerLog(LogHelper::kInfo, __LINE__, "手动断开连接--->");
}

void KoServerManager::deregisterKoIMObserver() {
    manuallyDisconnect();
    std::shared_ptr<IKoBMSessionMessageService> service;
    {
        std::lock_guard lock(m_lock);
        service = m_messageService;
    }
    if (service) service->logout();
}

void KoServerManager::logout() {
    deregisterKoIMObserver();
    std::shared_ptr<KOIMSClient> client;
    {
        std::lock_guard lock(m_lock);
        client = std::move(m_client);
    }
    if (client) client->shutdown();
}

}  // namespace ko
