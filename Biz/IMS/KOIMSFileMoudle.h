// ko::KOIMSFileMoudle: the protocol module of the command word "file", which
// carries the signalling of a direct file transfer between two clients
// through the IM server: the offer ("send"), the receiver's answer
// ("send_ack": agree or reject) and a cancellation ("cancel"); and the
// server's notices of the same three signals as events.
//
//   file 3.0 R <seq>
//   method:send | send_ack | cancel
//   uid:<current user>
//   from:<fromId>
//   to:<targetId>
//   type:agree|reject         send_ack only
//   fid:<fid>                 cancel only (send and send_ack carry it in the body)
//   <file_transfer fid=".." name=".." type=".." size=".." autoRetry="1|0"/>   send
//   <file_transfer fid=".."/>                                             send_ack
//
// Thread affinity: requests from any thread; completions run where the client
// completes them; notification handlers run on "dataQueue" and keep no state.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

// What every direct-file signal names: the two users' IM ids and the
// transfer's file id.
class KoIMSFileSignal : public KOIMSObject {
public:
    std::int64_t fromId() const { return m_fromId; }
    void setFromId(std::int64_t id) { m_fromId = id; }
    std::int64_t targetId() const { return m_targetId; }
    void setTargetId(std::int64_t id) { m_targetId = id; }
    const std::string& fid() const { return m_fid; }
    void setFid(std::string fid) { m_fid = std::move(fid); }

private:
    std::int64_t m_fromId = 0;
    std::int64_t m_targetId = 0;
    std::string m_fid;
};

// The offer of a file (and, as a notice's data, an offer received).
class KoIMSFileSendRequest : public KoIMSFileSignal {
public:
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    std::int64_t fileSize() const { return m_fileSize; }  // bytes
    void setFileSize(std::int64_t bytes) { m_fileSize = bytes; }
    bool isAutoRetry() const { return m_isAutoRetry; }
    void setIsAutoRetry(bool value) { m_isAutoRetry = value; }

private:
    std::string m_name;
    std::string m_type;
    std::int64_t m_fileSize = 0;
    bool m_isAutoRetry = false;
};

// The receiver's answer to an offer.
class KoIMSFileSendAckRequest : public KoIMSFileSignal {
public:
    bool isAgree() const { return m_isAgree; }
    void setIsAgree(bool value) { m_isAgree = value; }

private:
    bool m_isAgree = false;
};

// The cancellation of a transfer by either side.
class KoIMSFileCancelRequest : public KoIMSFileSignal {};

class KOIMSFileMoudle : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "file";

    explicit KOIMSFileMoudle(std::weak_ptr<IKOIMSClient> client);

    // Each completes with exactly the pair the client reports (the
    // acknowledgement packet, or the error). A missing record completes at
    // once with code -1 and sends nothing.
    void fileRequest(const std::shared_ptr<KoIMSFileSendRequest>& request, KOIMSPacketCallback result);
    void fileRequestAck(const std::shared_ptr<KoIMSFileSendAckRequest>& request, KOIMSPacketCallback result);
    void fileCancel(const std::shared_ptr<KoIMSFileCancelRequest>& request, KOIMSPacketCallback result);

private:
    // The common frame (command line, "method", "uid", "from", "to"), or null
    // when the record or the client is missing (the completion is told then).
    std::shared_ptr<KOIMSPacket> framePacket(const char* method, const KoIMSFileSignal* signal,
                                             const KOIMSPacketCallback& result) const;
    void sendFramed(std::shared_ptr<KOIMSPacket> packet, KOIMSPacketCallback result) const;

    void send_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void send_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void cancel_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
};

}  // namespace ko
