// The XML parser on arbitrary bodies, laid out as the converter lays them out
// (cut at the first NUL, followed by kXmlParsePadding NUL bytes) at the very
// end of readable memory. The parser library is not instrumented, so this
// layout is what catches a read past the padding: it faults on the guard page.
#include "IMProtocol/send/Xmpp2PbUtil.h"

#include "fuzz/FuzzTarget.h"
#include "tests/support/GuardedBuffer.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

KO_FUZZ_TARGET(XmlBody) {
    const std::size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    std::string text(reinterpret_cast<const char*>(data), length);
    text.append(kocore::kXmlParsePadding, '\0');
    const kotest::GuardedBuffer buffer(text);
    TiXmlDocument doc;
    doc.Parse(buffer.chars(), nullptr, TIXML_ENCODING_UTF8);
    return 0;
}
