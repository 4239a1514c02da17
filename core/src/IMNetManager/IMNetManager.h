// IMNetManager: the process-wide holder of the one server manager.
//
// Thread affinity: any thread; creation and teardown take the holder's mutex,
// reading the holder takes none. A server manager must not be used while
// another thread tears it down.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace kocore {

class KoServerManager;

// The holder is created on first use and forgotten by DestoryKoServer; a later
// GetKoServer builds a fresh holder with a fresh server manager. Creation and
// teardown are serialised by a mutex; reading the holder takes no lock.
// Safe from any thread, but a server manager must not be used by one thread
// while another tears it down (the dispatcher's init and deinit order this).
class IMNetManager {
public:
    static IMNetManager* instance();
    static KoServerManager* GetKoServer();
    // Tears the server manager down and forgets the holder.
    static void DestoryKoServer();
    // Forgets the holder without destroying anything.
    static void resetInstance();

    void DoDestoryKoServer();
    ~IMNetManager();

private:
    IMNetManager();

    std::unique_ptr<KoServerManager> m_server;

    static std::atomic<IMNetManager*> s_instance;
    static std::mutex s_mutex;
    static std::atomic<bool> s_tornDown;
};

}  // namespace kocore
