// Request objects written from their field tables, and the response base.
#include "Biz/IMS/KOIMSObject.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/XmlElement.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSObject;
using ko::KOIMSPacket;

// A request with one property of each kind.
class ObjectTestRequest : public KOIMSObject {
public:
    std::int64_t toUID = 12345;
    std::int64_t wide = 0x100000005;  // its low 32 bits are 5
    double ratio = 0.25;
    std::string text = "hello";
    std::string number = "77abc";
    std::string body;

protected:
    std::optional<PropertyValue> valueForKey(std::string_view property) const override {
        if (property == "toUID") return toUID;
        if (property == "wide") return wide;
        if (property == "ratio") return ratio;
        if (property == "text") return text;
        if (property == "number") return number;
        if (property == "body") return body;
        return KOIMSObject::valueForKey(property);
    }
};

TEST(KOIMSObjectTest, MapEntriesFormatTheirPropertyOrGiveNothing) {
    ObjectTestRequest request;
    request.setUid(-3);
    request.setFiledMap({{"to", "ll:toUID"},
                         {"long", "l:toUID"},
                         {"int", "i:wide"},
                         {"intText", "i:number"},
                         {"llText", "ll:number"},
                         {"double", "d:ratio"},
                         {"text", "s:text"},
                         {"textOfNumber", "s:toUID"},
                         {"uid", "ll:uid"},
                         {"unknownCode", "x:toUID"},
                         {"twoColons", "ll:toUID:x"},
                         {"noColon", "toUID"},
                         {"missingProperty", "ll:nothing"}});
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"to", "12345"},
        {"long", "12345"},
        {"int", "5"},
        {"intText", "77"},
        {"llText", "77"},
        {"double", "0.250000"},
        {"text", "hello"},
        {"textOfNumber", std::nullopt},
        {"uid", "-3"},
        {"unknownCode", std::nullopt},
        {"twoColons", std::nullopt},
        {"noColon", std::nullopt},
        {"missingProperty", std::nullopt},
        {"notInMap", std::nullopt},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(request.objectForKeyedSubscript(name), value) << name;
    EXPECT_EQ(request.intToString("wide"), "5");
    EXPECT_EQ(request.longlongToString("wide"), "4294967301");
    EXPECT_EQ(request.longToString("toUID"), "12345");
    EXPECT_EQ(request.doubleToString("ratio"), "0.250000");
    EXPECT_EQ(request.intToString("nothing"), std::nullopt);
}

TEST(KOIMSObjectTest, PacketHasMethodThenPlatformThenListedHeadersThenBody) {
    ObjectTestRequest request;
    request.setCmd("cm");
    request.setMethod("blk");
    request.setVer(0x10002);
    request.setFileds({"uid", "to", "missing", "empty", "bad"});
    request.setFiledMap({{"uid", "ll:uid"},
                         {"to", "ll:toUID"},
                         {"missing", "ll:nothing"},
                         {"empty", "s:body"},
                         {"bad", "q:toUID"},
                         {"body", "s:text"}});
    const auto packet = request.toPacketWithSeq(57, 1001);
    EXPECT_EQ(request.uid(), 1001);
    EXPECT_EQ(packet->getPacketBuffer(),
              "cm 2.1 R 57\r\nmethod:blk\r\nfrom_platform:4\r\nuid:1001\r\nto:12345\r\n"
              "Content-Length:5\r\nContent-Type:text\r\n\r\nhello");
    EXPECT_EQ(packet->timeoutLength(), 10u);

    request.setTimeoutLength(30);
    request.setAck(true);
    request.setFiledMap({{"uid", "ll:uid"}, {"body", "s:body"}});  // an empty body text
    const auto noBody = request.toPacketWithSeq(58, 7);
    EXPECT_EQ(noBody->getPacketBuffer(), "cm 2.1 A 58\r\nmethod:blk\r\nfrom_platform:4\r\nuid:7\r\n\r\n");
    EXPECT_EQ(noBody->timeoutLength(), 10u) << "the object's time-out is not copied";

    request.setFiledMap({{"uid", "ll:uid"}});  // no body entry
    EXPECT_EQ(request.toPacketWithSeq(59, 7)->getContentLength(), 0);
}

TEST(KOIMSObjectTest, ResponseReadsItsCodeAndPicksTheErrorTextByLanguage) {
    KOIMSPacket answer;
    answer.parseFromBuffer("cm 1.0 A 1\r\nCode:403\r\n\r\n", 24);
    ko::KOIMSResponseObject response(answer);
    EXPECT_EQ(response.ackCode(), 403);
    response.setError_msg("\xE5\xA4\xB1\xE8\xB4\xA5");
    response.setError_msg_en("failed");
    EXPECT_EQ(response.errorMessages(1), "\xE5\xA4\xB1\xE8\xB4\xA5");
    EXPECT_EQ(response.errorMessages(0), "failed");
    EXPECT_EQ(response.errorMessages(2), "failed");
    response.setAckCode(200);
    EXPECT_EQ(response.errorMessages(1), std::nullopt);
    EXPECT_EQ(response.errorMessages(), std::nullopt);

    KOIMSPacket noCode;
    noCode.parseFromBuffer("cm 1.0 A 1\r\n\r\n", 14);
    EXPECT_EQ(ko::KOIMSResponseObject(noCode).ackCode(), -1);
}

TEST(KOIMSObjectTest, AttributeTableCopiesPresentAttributesInListOrder) {
    const auto element =
        ko::XmlElement::elementFromString(R"(<r name="n" id="9999999999" count="12" on="yes" x="3"/>)");
    ASSERT_TRUE(element);
    nlohmann::ordered_json changed = {{"kept", 1}};
    ko::KOIMSResponseObject::parserStringValuesForNames({"name", "x", "absent"}, {"id"}, {"count", "x"},
                                                        {"on"}, *element, changed);
    EXPECT_EQ(changed.dump(), R"({"kept":1,"name":"n","x":3,"id":9999999999,"count":12,"on":true})");
}

}  // namespace
