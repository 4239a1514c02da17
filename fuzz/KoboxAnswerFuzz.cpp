// The pre-login listener over arbitrary answer bytes, delivered in two pieces
// split where the first byte says: it never reads past what arrived, the
// answer text never exceeds the 1,000-byte decryption area, and it settles on
// one of the results the exchange defines or a server's result.
#include "fuzz/FuzzTarget.h"

#include "netdetect/KoboxUtils.h"
#include "transport/IConnection.h"

#include <cstdlib>
#include <vector>

namespace {

// Counts disconnects; refuses everything else.
class KoboxFuzzConnection final : public kocore::IConnection {
public:
    void connectToHost() override {}
    void disconnectFromHost() override { ++disconnects; }
    bool sendData(std::unique_ptr<char[]>, int, int, int) override { return false; }
    void init(std::string, int, int, int, int, int) override {}
    void deInit() override {}
    std::string ip() const override { return "127.0.0.1"; }
    int port() const override { return 1; }
    int type() const override { return 2; }
    void asyncReadWithTimeout(unsigned long, int) override {}
    int disconnects = 0;
};

kocore::IMRSA& fuzzKeys() {
    static kocore::IMRSA keys{kocore::IMRSAKeys{}};
    static const bool ready = keys.generateNRawKey() == 0;
    if (!ready) std::abort();
    return keys;
}

}  // namespace

KO_FUZZ_TARGET(KoboxAnswer) {
    if (size == 0) return 0;
    bool done = false;
    int result = 0;
    kocore::kobox::ConnectionListener listener(done, nullptr, 0, fuzzKeys(), result);
    KoboxFuzzConnection connection;
    std::vector<char> bytes(data + 1, data + size);
    const std::size_t split = std::min<std::size_t>(data[0] * 8u, bytes.size());
    if (split) listener.onServerData(&connection, bytes.data(), static_cast<int>(split), 10);
    if (bytes.size() > split)
        listener.onServerData(&connection, bytes.data() + split, static_cast<int>(bytes.size() - split), 10);
    if (listener.answer().size() > kocore::kobox::KoboxUtils::kMaxAnswer) std::abort();
    if (connection.disconnects > 1 || (connection.disconnects == 1) != done) std::abort();
    if (done &&
        (result == kocore::kobox::kPreLoginBadArgument || result == kocore::kobox::kPreLoginAnswerTooLong))
        std::abort();
    return 0;
}
