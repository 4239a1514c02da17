// The ping worker's evaluation of received datagrams over arbitrary bytes, as
// a datagram socket (ICMP only) and as a raw socket (IPv4 header first)
// delivers them: it never reads past the datagram, and every datagram it
// takes as a reply leaves one TTL and one round-trip entry, or none when it
// is too short to time.
#include "fuzz/FuzzTarget.h"

#include "netdetect/PingWorker.h"

#include <sys/time.h>

#include <cstdlib>
#include <vector>

KO_FUZZ_TARGET(PingReply) {
    using kocore::netchecker::PingStatus;
    using kocore::netchecker::PingWorker;
    for (auto kind : {PingWorker::SocketKind::kDatagram, PingWorker::SocketKind::kRaw}) {
        PingWorker worker;
        worker.setSocketKind(kind);
        std::vector<char> request(4096);
        int length = 0;
        for (int i = 0; i < 3; ++i) worker.preparePacket(request.data(), length);  // sequences 0-2 are out
        std::vector<char> datagram(data, data + size);
        timeval now{};
        gettimeofday(&now, nullptr);
        const int matched =
            worker.proc_v4(datagram.data(), static_cast<long>(datagram.size()), nullptr, &now);
        if (matched != 0 && matched != 1) std::abort();
        worker.send();  // no socket: counts as sent, so the summary is built
        PingStatus status;
        worker.getPingStatus(status);
        if (status.ttls.size() != status.rtts.size() || status.ttls.size() > 1u) std::abort();
        if (!matched && (!status.ttls.empty() || status.received != 0)) std::abort();
    }
    return 0;
}
