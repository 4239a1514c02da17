// The receive path's conversion entry on arbitrary bytes, with a probe handler
// registered for every method of the families the schema holds so far whose
// row has no handler built yet (the built ones, such as the chat messages,
// convert as they do on the link). It
// must not crash or read beyond the bytes; a conversion yields a whole packet
// (first line, empty line, body), and a refusal leaves the output as it was.
#include "IMProtocol/convert/PacketConvert.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "fuzz/FuzzTarget.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMsgFamily = 9;
constexpr int kMsgMethods = 11;
constexpr int kTopicFamily = 7;

// Walks the envelope the way a family's handler does: common header steps,
// then a body (here the masked text form) with its content parameters.
int pb2xmpp_fuzz_probe(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header, std::string& body) {
    const bool msg = kocore::envelope_family_type(envelope) == kMsgFamily;
    kocore::open_header(envelope, header, msg ? "msg" : "topic", kocore::IMPacketHeader::kTypeNotify,
                        "probe");
    body = kocore::envelope_log_string(envelope);
    if (!body.empty()) {
        header.setParam("content-type", "text");
        header.setParam("content-length", static_cast<uint64_t>(body.size()));
    }
    return kocore::get_method_type(envelope) == kMsgMethods ? kocore::kPb2XmppBadBody : kocore::kPb2XmppOk;
}

// Registered for one input at a time, so that the target leaves the table as
// it found it when it runs inside the unit-test binary beside other tests.
class ProbeRegistrations {
public:
    ProbeRegistrations() {
        for (int method = 1; method <= kMsgMethods; ++method) add(kMsgFamily, method);
        add(kTopicFamily, 1);
    }

private:
    void add(int family, int method) {
        const kocore::Pb2XmppHandler handler =
            kocore::get_pb2xmpp_handler(kocore::pb2xmpp_handler_key(family, method));
        if (handler && handler != kocore::pb2xmpp_not_implemented) return;
        m_probes.push_back(
            std::make_unique<kocore::Pb2XmppHandlerRegistration>(family, method, pb2xmpp_fuzz_probe));
    }

    std::vector<std::unique_ptr<kocore::Pb2XmppHandlerRegistration>> m_probes;
};

}  // namespace

KO_FUZZ_TARGET(Pb2XmppFrame) {
    if (size > INT_MAX) return 0;
    const ProbeRegistrations probes;
    const std::string untouched = "untouched";
    std::string text = untouched;
    if (kocore::ConvertPB2XMPP(data, static_cast<int>(size), text)) {
        // A probe writes "msg" or "topic"; a built row writes its own command.
        const kocore::EnvelopePtr envelope = kocore::parse_envelope(data, static_cast<int>(size));
        if (!envelope) std::abort();
        const kocore::Pb2XmppRow* row = kocore::find_pb2xmpp_row(kocore::pb2xmpp_handler_key(
            kocore::envelope_family_type(*envelope), kocore::get_method_type(*envelope)));
        const std::string command = row ? row->command : "";
        if (text.rfind("msg ", 0) != 0 && text.rfind("topic ", 0) != 0 && text.rfind(command + " ", 0) != 0)
            std::abort();
        if (text.find("\r\n\r\n") == std::string::npos) std::abort();
    } else if (text != untouched) {
        std::abort();
    }
    return 0;
}
