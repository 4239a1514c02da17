// ko::IKoBMContextFactory: makes the per-user parts of a KoBMContext while it
// is built at login (file layout, data-access object, refresh mechanism and
// the per-user managers). Each part belongs to its own subsystem (file
// locations, database, refresh mechanism, persons, configuration, emotions,
// images, voice); the server session manager hands in the factory that makes
// the real ones, and tests hand in recording fakes.
//
// Thread affinity: called on the thread that builds the context.
#pragma once

#include <cstdint>
#include <memory>

namespace ko {

class KoBMContext;
class KoBMAppFileManager;
class KoBMDbPorch;
class ZTKoDatabasePool;
class KoBMRefreshMechanism;
class KoBMMyselfManager;
class KoBMConfigManager;
class IKoBMEmontionManager;
class KoBMImageManager;
class KoBMVoiceManger;

class IKoBMContextFactory {
public:
    virtual ~IKoBMContextFactory() = default;

    virtual std::shared_ptr<KoBMAppFileManager> makeFileManager(std::int64_t userId) = 0;
    virtual std::shared_ptr<KoBMDbPorch> makeDbPorch(const std::shared_ptr<ZTKoDatabasePool>& pool) = 0;
    // The later makers get the context being built; each may use the parts
    // made before it through the context.
    virtual std::shared_ptr<KoBMRefreshMechanism> makeRefreshMechanism(
        const std::shared_ptr<KoBMContext>& context) = 0;
    virtual std::shared_ptr<KoBMMyselfManager> makeMyselfManager(
        const std::shared_ptr<KoBMContext>& context) = 0;
    virtual std::shared_ptr<KoBMConfigManager> makeConfigManager(
        const std::shared_ptr<KoBMContext>& context) = 0;
    virtual std::shared_ptr<IKoBMEmontionManager> makeEmontionManager(
        const std::shared_ptr<KoBMContext>& context) = 0;
    virtual std::shared_ptr<KoBMImageManager> makeImageManager(
        const std::shared_ptr<KoBMContext>& context) = 0;
    virtual std::shared_ptr<KoBMVoiceManger> makeVoiceManger(const std::shared_ptr<KoBMContext>& context) = 0;
};

}  // namespace ko
