// KoSession: races TCP connections to up to five server addresses and keeps
// the first whose server answers with a whole frame header.
//
//   new ──init──> ready ──connecttoHost──> racing ──40-byte header──> connected
//                   ^                        │ 101 / every port of the last
//                   │                        │ address failed (102) / total
//                   │                        v time-out (100)
//                   └──────init────────── given up (deInit)
//
// | transition | performed by                                                     |
// |------------|------------------------------------------------------------------|
// | ready      | init                                                             |
// | racing     | connecttoHost; startAddress each step or when an address failed  |
// | connected  | onServerData (the first whole header from a candidate)           |
// | given up   | socketConnect (101, 102), handleTotolConnectTimeout (100)        |
// | ended      | disconnect, deInit by the owner                                  |
//
// Thread affinity: the thread that runs its io_context; sendData, sendS3Data,
// asyncReadData and setCallback are safe from any thread.
#pragma once

#include "transport/IConnectionCallback.h"
#include "transport/IKoSessionCallback.h"
#include "transport/IpItem.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kocore {

class KoConnection;

// Lives on the thread that runs its io_context: clearALLips, addip, init,
// connecttoHost, disconnect, deInit and every handler run there, and the
// callback is called there under the session's recursive mutex; sendData,
// sendS3Data, asyncReadData and setCallback are safe from any thread. Always
// owned by a shared_ptr; destroy it on that thread or after the io_context
// stopped.
class KoSession final : public IConnectionCallback, public std::enable_shared_from_this<KoSession> {
public:
    static constexpr int kMaxIps = 5;
    static constexpr int kFrameHeaderSize = 40;
    static constexpr uint32_t kFrameVersion = 0x10000;
    // Time limits, in seconds of setSecondLength.
    static constexpr int kConnectTimeoutSec = 4;       // per connection
    static constexpr int kAddressStepSec = 1;          // a new address joins this often
    static constexpr int kTotalExtraSec = 4;           // total: addresses + this ...
    static constexpr int kTotalMaxSec = 9;             // ... at most this
    static constexpr int kFirstPacketTimeoutSec = 10;  // write of the first packet, and its reply
    static constexpr int kS3ReadTimeoutSec = 10;

    enum PortStatus : int { kPortTrying = 102, kPortFailed = 101 };
    struct PortsInfo {
        int port = 0;
        int status = kPortTrying;
    };
    // One address's connect status: one entry per port, in the address's order.
    struct BucketStatic {
        std::string ip;
        std::vector<PortsInfo> ports;
    };

    explicit KoSession(boost::asio::io_context& io);
    ~KoSession();

    KoSession(const KoSession&) = delete;
    KoSession& operator=(const KoSession&) = delete;

    // How long one second of the race's time limits lasts (1 s unless a test
    // shortens them all at once); handed to every connection made afterwards.
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }

    void clearALLips();
    // Ignored once five addresses are held.
    void addip(std::string ip, std::vector<int> ports, int type);
    void init();
    void setCallback(IKoSessionCallback* callback);
    // Starts the race; an empty address list fails silently.
    void connecttoHost();
    // The winner's sendData; false without a winner. The bytes are adopted.
    bool sendData(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, long ignored);
    // As sendData, then arms the winner's read timer for 10 s without starting
    // a read. True whenever there is a winner (a refused packet is freed).
    bool sendS3Data(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, long ignored);
    // Arms the winner's read timer; false without a winner or below 1 s.
    bool asyncReadData(int timeoutSec);
    // Closes the winner and every candidate; reports nothing.
    void disconnect();
    void deInit();

    // Observers, for the owner's diagnostics and tests.
    std::vector<IpItem> ips() const;
    bool hasWinner() const;
    int startedCount() const;
    std::size_t candidateCount() const;
    std::map<int, BucketStatic> connectStatus() const;

    void socketConnect(IConnection* connection, int result, int order) override;
    void socketError(IConnection* connection, int code, int order,
                     const boost::system::error_code& error) override;
    void onServerData(IConnection* connection, char* data, int size, int order) override;

private:
    using ErrorCode = boost::system::error_code;
    // A timer whose expiry counts only for the arming it belongs to.
    struct Deadline {
        explicit Deadline(boost::asio::io_context& io) : timer(io) {}
        boost::asio::steady_timer timer;
        uint64_t generation = 0;
    };

    void startAddress(int index);
    void startNextAddress();
    void armStepTimer(int index);
    void armTotalTimer(int seconds);
    static void disarm(Deadline& deadline);
    void handleConnectTimeout(uint64_t generation, const ErrorCode& error, int index);
    void handleTotolConnectTimeout(uint64_t generation, const ErrorCode& error);
    void onAddressPortFailed(IConnection* connection, int order, bool canGiveUp);
    void chooseWinner(IConnection* connection, std::string firstBytes);
    bool ipConnectStatusFail(int order, const std::string& ip, int port, int status);
    bool ipAllDisconnect(int order, const std::string& ip);

    boost::asio::io_context& m_io;
    std::chrono::milliseconds m_secondLength{1000};
    std::vector<IpItem> mIps;
    int m_ipCount = 0;  // addresses to try: mIps.size(), at most kMaxIps
    int m_started = 0;  // addresses started so far; the index of the next one
    std::vector<std::shared_ptr<KoConnection>> m_candidates;
    std::shared_ptr<KoConnection> m_winner;
    Deadline m_stepTimer;
    Deadline m_totalTimer;
    std::map<int, BucketStatic> m_status;  // keyed by address index
    // Each candidate's first reply so far, kept until a whole header is in.
    std::map<const IConnection*, std::string> m_firstBytes;
    IKoSessionCallback* m_callback = nullptr;
    mutable std::recursive_mutex m_mutex;  // guards all of the above; held while the callback runs
    bool m_deInit = true;
    bool m_finished = false;  // the race has given up; the give-up runs once
};

}  // namespace kocore
