// IpSortHelper: keeps the outcome records of server addresses and puts an
// address list in the order in which it is tried.
//
// Thread affinity: none and no lock; the owner serialises every call.
#pragma once

#include "transport/IpItem.h"
#include "transport/IpRecord.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace kocore {

// Orders candidate addresses by source and by their recent outcomes.
//
// Thread affinity: none and no lock; the owner serialises every call (the
// configuration calls it on the socket thread), and the random source runs on
// the calling thread.
class IpSortHelper {
public:
    // Returns a number in [0, bound); bound is at least 2. `sort` asks for
    // draws in this order: the shuffle of the gp group, the shuffle of the
    // fixed group (each a Fisher-Yates pass from the last position down, one
    // draw of bound i + 1 for position i), then one draw per tail step while
    // both the recorded group and the shuffled pool are non-empty.
    using RandomSource = std::function<std::size_t(std::size_t bound)>;

    // The default random source is a private Mersenne Twister seeded with the
    // low 32 bits of koutils::getCurrentTick().
    IpSortHelper();

    // Replaces the random source (tests); an empty function restores a
    // freshly seeded default.
    void setRandomSource(RandomSource source);

    // Records one outcome for item's ip (only the ip is used).
    void update(const IpItem& item, bool ok);

    // Puts `list` in connect order:
    //   cached host (type 7), pushed list (6) in list order, second-host
    //   address (4) in list order, then a random mix of the recorded
    //   addresses (best first) with the main-host (3) and static (2)
    //   addresses, each shuffled.
    // A later duplicate of an ip is removed; an address that has a record
    // that counts leaves its group for the recorded one; other types are
    // dropped unless recorded.
    void sort(std::vector<IpItem>& list);

    // Forgets the records of every ip among `items`.
    void clearServerRecord(const std::vector<IpItem>& items);
    // Forgets all records.
    void clear();

    // The records in the order they were created, expired ones included.
    const std::vector<IpRecord>& records() const { return m_records; }

private:
    struct Groups;

    Groups group(const std::vector<IpItem>& list);
    void shuffle(std::vector<IpItem>& items);
    void appendTail(std::vector<IpRecord>& recorded, std::vector<IpItem>& pool, std::vector<IpItem>& out);

    std::vector<IpRecord> m_records;
    RandomSource m_random;
};

}  // namespace kocore
