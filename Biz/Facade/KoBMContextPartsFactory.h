// ko::KoBMContextPartsFactory: the factory of the real per-user parts that
// the server session manager hands to KoBMContext::buildContextWithDBPool().
// Each part comes from its own subsystem; a part whose subsystem is not built
// yet is answered with null and the context keeps that slot empty.
//
// Thread affinity: called on the thread that builds the context.
#pragma once

#include "Biz/interfaces/IKoBMContextFactory.h"

namespace ko {

class KoBMContextPartsFactory final : public IKoBMContextFactory {
public:
    std::shared_ptr<KoBMAppFileManager> makeFileManager(std::int64_t userId) override;
    std::shared_ptr<KoBMRefreshMechanism> makeRefreshMechanism(
        const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<KoBMMyselfManager> makeMyselfManager(
        const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<KoBMConfigManager> makeConfigManager(
        const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<IKoBMEmontionManager> makeEmontionManager(
        const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<KoBMImageManager> makeImageManager(const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<KoBMVoiceManger> makeVoiceManger(const std::shared_ptr<KoBMContext>& context) override;
    std::shared_ptr<KoBMDbPorch> makeDbPorch(const std::shared_ptr<ZTKoDatabasePool>& pool) override;
};

}  // namespace ko
