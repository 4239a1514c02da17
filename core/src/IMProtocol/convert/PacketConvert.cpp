// The link's conversion entries: text packet -> serialized envelope on the way
// out, serialized envelope -> text packet on the way in.
//
// Every packet that cannot be converted for any reason goes out as text: an
// unparsable header, a key the configuration keeps on text, a key without
// handler, a handler failure, an envelope over kMaxEnvelopeBytes, or an envelope
// that does not serialize (a missing required field included). Each case logs
// one line with a fixed location number that log readers search for. Packet
// text is never logged: it carries chat content and tokens, and logs are
// uploaded. The output buffer is allocated with the exact serialized size,
// after the size check, so no buffer above the limit is ever made.
//
// A received envelope that does not parse, has no handler for its family and
// method, or fails in its handler is dropped with one log line that names the
// family, the method and the length; its content stays out of the log, and
// the debug switches that do print envelopes mask secret-named fields. The
// text is assembled aside and handed over only on success.
#include "IMProtocol/convert/PacketConvert.h"

#include "IMProtocol/receive/Pb2Xml.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/send/Xmpp2PbEnvelope.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreMemory.h"

#include <string>
#include <utility>

namespace kocore {
namespace {

// Command, method and type letter, lower-cased: the disable list and the
// handler table compare lower-case keys, and the logs show what they compared.
std::string conversionKey(const IMPacketHeader& header) {
    std::string kind;
    IMPacketHeader::formatType(header.type(), kind);  // unknown type: empty
    std::string key = header.command();
    key.append(1, '_').append(header.getParam("method")).append(1, '_').append(kind);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// Serializes into a new tracked buffer of exactly the envelope's size.
bool serializeToBuffer(const ZTIMProtocol& envelope, std::size_t size, unsigned char** out, int& outLen) {
    // A zero-byte envelope still gets a buffer, so success never hands out null.
    void* buffer = RecordMallocFunction(size == 0 ? 1 : static_cast<int>(size), __FILE__, __LINE__);
    if (!buffer || !serialize_envelope(envelope, buffer, size)) {
        PrintLogE("\n(kocore)convert: %d: serialize error", 171);
        RecordFreeFunction(buffer);
        if (out) *out = nullptr;
        return false;
    }
    *out = static_cast<unsigned char*>(buffer);
    outLen = static_cast<int>(size);
    return true;
}

}  // namespace

bool ConvertXMPP2PB(const unsigned char* text, int len, unsigned char** out, int& outLen) {
    IMPacketHeader header;
    unsigned consumed = 0;
    if (!text || !out || len <= 0 || header.parse(text, static_cast<unsigned>(len), consumed) != 0) {
        PrintLogE("\n(kocore)convert: %d parse xml fail.", 94);
        return false;
    }
    const int bodyLen = len - static_cast<int>(consumed);
    const char* body = bodyLen > 0 ? reinterpret_cast<const char*>(text) + consumed : nullptr;

    KoCoreConfig& config = *KoCoreConfig::instance();
    std::string key = conversionKey(header);
    if (config.isDisablePb(key)) {
        PrintLogD("\n(kocore)convert disabled: %s, use xml transport. ", key.c_str());
        return false;
    }
    const Xmpp2PbHandler handler = get_xmpp2pb_handler(key);
    if (!handler) {
        PrintLogD("\n(kocore)convert: %d: no support: %s %s", 123, header.command().c_str(),
                  header.getParam("method").c_str());
        return false;
    }

    // Message packets convert completely or not at all, whatever the switch.
    // The word is compared ignoring case, as the handler lookup does: "MSG"
    // finds the message handlers too and must not convert unchecked. The key
    // begins with the lower-cased command word and "_".
    const bool check =
        config.isCheckXml2Pb() != 0 || (header.command().size() == 3 && key.compare(0, 4, "msg_") == 0);
    EnvelopePtr envelope = new_envelope();
    const int ret = handler(header, body, bodyLen, *envelope, check);
    if (ret != 0) {
        PrintLogE("\n(kocore) convert: %d: transfer error: ret=%d, %s, %d bytes", 145, ret, key.c_str(), len);
        return false;
    }

    const std::size_t size = envelope_byte_size(*envelope);
    if (size > kMaxEnvelopeBytes) {
        PrintLogE("\n(kocore)convert: %d: too large", 152);
        return false;
    }
    if (config.isPrintSendPBString() != 0 && IsKoCoreLogged(kLogThresholdDebug))
        PrintLogD("\nsend pb debug string:\n%s ", envelope_log_string(*envelope).c_str());
    return serializeToBuffer(*envelope, size, out, outLen);
}

bool ConvertPB2XMPP(const unsigned char* data, int len, std::string& text) {
    const EnvelopePtr envelope = parse_envelope(data, len);
    if (!envelope) {
        PrintLogE("\n(kocore)convert: %d: parse pb fail", 31);
        return false;
    }
    if (KoCoreConfig::instance()->isPrintReceivedPBString() != 0 && IsKoCoreLogged(kLogThresholdDebug))
        PrintLogD("\n(kocore) %d: receive pb: \n%s", 38, envelope_log_string(*envelope).c_str());

    std::string packet;
    int handlerResult = 0;
    switch (convert_envelope(*envelope, packet, handlerResult)) {
        case kPb2XmlOk:
            text = std::move(packet);
            return true;
        case kPb2XmlNoHandler:
            PrintLogE("\n(kocore)convert: %d: no support: family_type=%d, method_type=%d, %d bytes", 46,
                      envelope_family_type(*envelope), get_method_type(*envelope), len);
            return false;
        default:
            PrintLogE("\n(kocore)convert: %d: convert fail, ret=%d, family_type=%d, method_type=%d", 58,
                      handlerResult, envelope_family_type(*envelope), get_method_type(*envelope));
            return false;
    }
}

}  // namespace kocore
