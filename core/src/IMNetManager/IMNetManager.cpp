// The holder of the process's server manager: created on first use, torn down
// by the dispatcher's deinit, and re-created by the next use after that.
#include "IMNetManager/IMNetManager.h"

#include "IMNetManager/KoServerManager.h"
#include "util/KoCoreMemory.h"

namespace kocore {

std::atomic<IMNetManager*> IMNetManager::s_instance{nullptr};
std::mutex IMNetManager::s_mutex;
std::atomic<bool> IMNetManager::s_tornDown{false};

IMNetManager::IMNetManager() : m_server(std::make_unique<KoServerManager>()) {
    RecordNewFunction(m_server.get(), static_cast<int>(sizeof(KoServerManager)), __FILE__, __LINE__);
    s_tornDown.store(false);
}

IMNetManager::~IMNetManager() {
    // Reached without DestoryKoServer only when the holder is deleted some
    // other way: tear down this holder's own server manager.
    if (s_tornDown.load()) return;
    if (m_server) m_server->Destory();
    DoDestoryKoServer();
}

IMNetManager* IMNetManager::instance() {
    if (IMNetManager* holder = s_instance.load()) return holder;
    std::lock_guard lock(s_mutex);
    if (!s_instance.load()) s_instance.store(new IMNetManager());
    return s_instance.load();
}

KoServerManager* IMNetManager::GetKoServer() {
    return instance()->m_server.get();
}

void IMNetManager::DestoryKoServer() {
    IMNetManager* holder = instance();
    if (holder->m_server) holder->m_server->Destory();
    holder->DoDestoryKoServer();
    s_tornDown.store(true);
    std::lock_guard lock(s_mutex);
    IMNetManager* current = s_instance.exchange(nullptr);
    delete current;
}

void IMNetManager::DoDestoryKoServer() {
    if (!m_server) return;
    UnRecordMemory(m_server.get());
    m_server.reset();
}

void IMNetManager::resetInstance() {
    std::lock_guard lock(s_mutex);
    s_instance.store(nullptr);
}

}  // namespace kocore
