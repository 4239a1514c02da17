// XML bodies over arbitrary bytes: a text that parses writes back compactly
// to a text that parses to the same compact form.
#include "fuzz/FuzzTarget.h"

#include "Biz/IMS/XmlElement.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(KOIMSXmlElement) {
    const auto element =
        ko::XmlElement::elementFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!element) return 0;
    const std::string compact = element->compactXMLString();
    const auto again = ko::XmlElement::elementFromString(compact);
    if (!again || again->compactXMLString() != compact) std::abort();
    (void)element->prettyXMLString();
    (void)element->attributeIntArray("id", ",");
    (void)element->attributesAsDictionary();
    return 0;
}
