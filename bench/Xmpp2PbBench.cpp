// Send-path conversion speed: every outgoing packet of a converted link goes
// through ConvertXMPP2PB. Target: a typical chat message request (eleven
// header lines, font and one text element) converts in at most 30
// microseconds, median.
//
// Until the message family's request handler is in the table, a stand-in of
// the same shape takes its key: it reads the same header parameters and the
// same body elements into the request's header and body tree, under the
// check flag. Once the real handler is built in, registration fails and the
// benchmark measures the real one.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/convert/Xmpp2PbEnvelope.h"
#include "IMProtocol/convert/Xmpp2PbHandler.h"
#include "IMProtocol/convert/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/KoCoreMemory.h"

#include "ztim.pb.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>

namespace {

using kocore::string_to_value;
using Request = FamilyMsg::MsgRequestReq;

std::string requestPacket() {
    const std::string body =
        "<msg><font n=\"Noto Sans\" s=\"10\" b=\"0\" i=\"0\" ul=\"0\" c=\"0\" cs=\"134\"/>"
        "<text c=\"Hello! Are we still on for the design review at 3pm? I moved the slides to the shared "
        "folder and left comments on the last two pages.\"/></msg>";
    return "msg 1.0 R 305419896\r\n"
           "method:msg_request\r\n"
           "uid:1234567890\r\n"
           "type:1\r\n"
           "from:1234567890\r\n"
           "to:9876543210\r\n"
           "time:1714471234567\r\n"
           "msgid:1714471234567000123\r\n"
           "waitack:1\r\n"
           "retry_id:5f2b7c1e-9d3a-4f61-8b2e-0c4d6a8e1f37\r\n"
           "content-type:text/xml\r\n"
           "content-length:" +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

int readFont(const TiXmlElement* e, Request::Msg::Font* font) {
    int read = 0;
    auto number = [&](const char* name, auto setter) {
        if (const char* v = e->Attribute(name)) {
            (font->*setter)(string_to_value<uint32_t>(v));
            ++read;
        }
    };
    number("c", &Request::Msg::Font::set_c);
    number("b", &Request::Msg::Font::set_b);
    number("i", &Request::Msg::Font::set_i);
    number("ul", &Request::Msg::Font::set_ul);
    number("s", &Request::Msg::Font::set_s);
    number("cs", &Request::Msg::Font::set_cs);
    if (const char* v = e->Attribute("n")) {
        font->set_n(v);
        ++read;
    }
    return kocore::check_xml_element(e, 0, read);
}

int readBody(const char* body, int bodyLen, Request* request, int consumed,
             const kocore::IMPacketHeader& header) {
    TiXmlDocument doc;
    const int loaded = kocore::load_xml_body(body, bodyLen, doc);
    if (loaded < 0) return loaded;
    if (const TiXmlElement* root = loaded == 0 ? doc.FirstChildElement("msg") : nullptr) {
        Request::Msg* msg = request->mutable_msg();
        int converted = 0;
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            const uint32_t index = kocore::get_xml_element_index(root, e);
            int rc = 0;
            if (e->ValueStr() == "font") {
                rc = readFont(e, msg->mutable_font());
                msg->set_font_index(index);
            } else if (e->ValueStr() == "text") {
                const char* c = e->Attribute("c");
                if (c) msg->add_text()->set_c(c);
                msg->add_text_index(index);
                rc = kocore::check_xml_element(e, 0, c ? 1 : 0);
            }
            if (rc != 0) return rc;
            ++converted;
        }
        if (const int rc = kocore::check_xml_element(root, converted, 0)) return rc;
    }
    return kocore::is_convert_param_success(header, consumed) ? 0 : kocore::kXmpp2PbHeaderCheck;
}

int standInRequestHandler(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                          ZTIMProtocol& envelope, bool check) {
    int consumed = kocore::open_envelope(header, envelope, ZTIMProtocol::MSG);
    FamilyMsg* family = envelope.mutable_family_msg();
    family->set_method_type(FamilyMsg::MSG_REQUEST_REQ);
    Request* request = family->mutable_msg_request_req();
    Request::Header* h = request->mutable_header();
    auto param = [&](const char* name, auto apply) {
        if (!header.hasParam(name)) return;
        apply(header.getParam(name));
        ++consumed;
    };
    param("uid", [&](const std::string& v) { h->set_uid(string_to_value<uint32_t>(v)); });
    param("type", [&](const std::string& v) { h->set_type(string_to_value<uint32_t>(v)); });
    param("from", [&](const std::string& v) { h->set_from(string_to_value<uint32_t>(v)); });
    param("to", [&](const std::string& v) { h->set_to(string_to_value<uint64_t>(v)); });
    param("time", [&](const std::string& v) { h->set_time(string_to_value<uint64_t>(v)); });
    param("msgid", [&](const std::string& v) { h->set_msgid(string_to_value<uint64_t>(v)); });
    param("waitack", [&](const std::string& v) { h->set_waitack(string_to_value<uint32_t>(v)); });
    return readBody(body, bodyLen, request, consumed, header);
}

void BM_ConvertMessageRequest(benchmark::State& state) {
    kocore::register_xmpp2pb_handler("msg_msg_request_r", standInRequestHandler);
    std::string packet = requestPacket();
    packet.push_back('\0');  // the send path's NUL after the packet
    const int len = static_cast<int>(packet.size() - 1);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int outLen = 0;
        if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(packet.data()), len, &out,
                                    outLen)) {
            state.SkipWithError("the request did not convert");
            break;
        }
        benchmark::DoNotOptimize(out);
        kocore::RecordFreeFunction(out);
    }
}
BENCHMARK(BM_ConvertMessageRequest)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StringToValue(benchmark::State& state) {
    const std::string text = "1714471234567000123";
    for (auto _ : state) benchmark::DoNotOptimize(string_to_value<uint64_t>(text));
}
BENCHMARK(BM_StringToValue);

}  // namespace
