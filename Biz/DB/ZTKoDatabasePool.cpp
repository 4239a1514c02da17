#include "Biz/DB/ZTKoDatabasePool.h"

#include "Biz/DB/KoSqlDatabase.h"

namespace ko {

struct ZTKoDatabasePool::State {};

void ZTKoDatabasePool::freeDatabase(const std::shared_ptr<KoSqlDatabase>&) {}
void ZTKoDatabasePool::closeErrorDatabase(const std::shared_ptr<KoSqlDatabase>& db) {
    if (db) db->close();
}

}  // namespace ko
