#include "Biz/Facade/KoBMContextPartsFactory.h"

#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/Util/KoBMAppFileManager.h"

namespace ko {

// The per-user file layout.
std::shared_ptr<KoBMAppFileManager> KoBMContextPartsFactory::makeFileManager(std::int64_t userId) {
    return std::make_shared<KoBMAppFileManager>(userId);
}

// Not built yet: the refresh mechanism and the per-user managers.
std::shared_ptr<KoBMRefreshMechanism> KoBMContextPartsFactory::makeRefreshMechanism(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

std::shared_ptr<KoBMMyselfManager> KoBMContextPartsFactory::makeMyselfManager(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

std::shared_ptr<KoBMConfigManager> KoBMContextPartsFactory::makeConfigManager(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

std::shared_ptr<IKoBMEmontionManager> KoBMContextPartsFactory::makeEmontionManager(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

std::shared_ptr<KoBMImageManager> KoBMContextPartsFactory::makeImageManager(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

std::shared_ptr<KoBMVoiceManger> KoBMContextPartsFactory::makeVoiceManger(
    const std::shared_ptr<KoBMContext>& /*context*/) {
    return nullptr;
}

// The data-access object over the user's database pool.
std::shared_ptr<KoBMDbPorch> KoBMContextPartsFactory::makeDbPorch(
    const std::shared_ptr<ZTKoDatabasePool>& pool) {
    return pool ? std::make_shared<KoBMDbPorch>(pool) : nullptr;
}

}  // namespace ko
