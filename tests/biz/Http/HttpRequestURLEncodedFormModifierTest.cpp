#include "Biz/Http/HttpRequestURLEncodedFormModifier.h"
#include "Biz/Util/StringHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::HttpRequestURLEncodedFormModifier;
using Json = nlohmann::ordered_json;

TEST(HttpRequestURLEncodedFormModifierTest, EncodesEachComponent) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a&b=c+d", "a%26b%3Dc%2Bd"},
        {"x y", "x%20y"},
        {"AZaz09-._~!$'()*,/:;?@", "AZaz09-._~!$'()*,/:;?@"},
        {"%#[]\"<>\\^`{|}", "%25%23%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\xe4\xb8\xad", "%E4%B8%AD"},
        {"\r\n", "%0D%0A"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpRequestURLEncodedFormModifier::encodeFormComponent(c.in), c.out) << c.in;
}

// Every pair splits back into the name and value it came from, whatever
// "&", "=" or "+" they hold.
TEST(HttpRequestURLEncodedFormModifierTest, ValuesWithSeparatorsArriveAsOneValue) {
    const Json map = {{"q", "a&b=c"}, {"sum", "1+1=2"}, {"k&=", "v"}, {"n", 42}};
    const HttpRequestURLEncodedFormModifier modifier(map);
    const auto body = modifier.modifyBodyData(std::nullopt);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, "q=a%26b%3Dc&sum=1%2B1%3D2&k%26%3D=v&n=42");

    std::vector<std::pair<std::string, std::string>> decoded;
    std::size_t start = 0;
    while (start <= body->size()) {
        std::size_t end = body->find('&', start);
        if (end == std::string::npos) end = body->size();
        const std::string pair = body->substr(start, end - start);
        const std::size_t eq = pair.find('=');
        ASSERT_NE(eq, std::string::npos) << pair;
        ASSERT_EQ(pair.find('=', eq + 1), std::string::npos) << pair;
        decoded.emplace_back(ko::StringHelper::stringByDecodingURLFormat(pair.substr(0, eq)).value_or("?"),
                             ko::StringHelper::stringByDecodingURLFormat(pair.substr(eq + 1)).value_or("?"));
        start = end + 1;
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"q", "a&b=c"}, {"sum", "1+1=2"}, {"k&=", "v"}, {"n", "42"}};
    EXPECT_EQ(decoded, expected);
}

TEST(HttpRequestURLEncodedFormModifierTest, NoFieldsNoBodyAndTheFormContentType) {
    EXPECT_EQ(HttpRequestURLEncodedFormModifier(Json::object()).modifyBodyData(std::string("old")),
              std::nullopt);
    EXPECT_EQ(HttpRequestURLEncodedFormModifier(Json()).modifyBodyData(std::string("old")), std::nullopt);

    ko::http::URLRequest request;
    request = HttpRequestURLEncodedFormModifier(Json{{"a", "b"}}).preProcessRequest(request);
    EXPECT_EQ(request.headers.value("Content-Type"), "application/x-www-form-urlencoded");
}

}  // namespace
