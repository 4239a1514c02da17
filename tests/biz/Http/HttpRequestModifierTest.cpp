#include "Biz/Http/HttpRequestHeaderModifier.h"
#include "Biz/Http/HttpRequestModifier.h"
#include "Biz/Http/HttpRequestStringBodyModifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ko::HttpRequestHeaderModifier;
using ko::HttpRequestModifier;
using ko::http::HeaderFields;

TEST(HttpRequestModifierTest, HeaderModifierSetsReplacesOrRemovesTheField) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> value;
        std::vector<HeaderFields::Field> expected;
    };
    const std::vector<Case> cases = {
        {"new field", "X-Trace", "7", {{"Accept", "*/*"}, {"Content-Type", "text/plain"}, {"X-Trace", "7"}}},
        {"replaces, any case", "content-type", "a/b", {{"Accept", "*/*"}, {"Content-Type", "a/b"}}},
        {"empty text is a value", "Accept", "", {{"Accept", ""}, {"Content-Type", "text/plain"}}},
        {"no value removes", "ACCEPT", std::nullopt, {{"Content-Type", "text/plain"}}},
        {"no value, absent field",
         "X-None",
         std::nullopt,
         {{"Accept", "*/*"}, {"Content-Type", "text/plain"}}},
        {"no key is skipped", "", "x", {{"Accept", "*/*"}, {"Content-Type", "text/plain"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ko::http::URLRequest request;
        request.headers.set("Accept", "*/*");
        request.headers.set("Content-Type", "text/plain");
        HttpRequestModifier modifier;
        modifier.setHeaderModifiers({HttpRequestHeaderModifier::modifierWithKey(c.key, c.value)});
        EXPECT_EQ(modifier.preProcessRequest(request).headers.fields(), c.expected);
    }
}

TEST(HttpRequestModifierTest, HeaderModifiersRunInOrderAndTheBaseKeepsEverythingElse) {
    HttpRequestModifier modifier;
    modifier.setHeaderModifiers({HttpRequestHeaderModifier::modifierWithKey("X-A", "1"), nullptr,
                                 HttpRequestHeaderModifier::modifierWithKey("X-A", "2"),
                                 HttpRequestHeaderModifier::modifierWithKey("X-B", "3")});
    ko::http::URLRequest request;
    request.url = "https://h/p";
    request.body = "b";
    const auto out = modifier.postProcessRequest(modifier.preProcessRequest(request));
    EXPECT_EQ(out.headers.fields(), (std::vector<HeaderFields::Field>{{"X-A", "2"}, {"X-B", "3"}}));
    EXPECT_EQ(out.url, "https://h/p");
    EXPECT_EQ(out.body, "b");
    EXPECT_EQ(modifier.modifyURL("https://x/"), "https://x/");
    EXPECT_EQ(modifier.modifyBodyData(std::string("keep")), "keep");
    EXPECT_EQ(modifier.modifyBodyData(std::nullopt), std::nullopt);
}

TEST(HttpRequestModifierTest, StringBodyReplacesTheBodyAndSetsNoHeader) {
    EXPECT_EQ(ko::HttpRequestStringBodyModifier("{\"a\":1}").modifyBodyData(std::string("old")), "{\"a\":1}");
    EXPECT_EQ(ko::HttpRequestStringBodyModifier("").modifyBodyData(std::string("old")), "");
    EXPECT_EQ(ko::HttpRequestStringBodyModifier(std::nullopt).modifyBodyData(std::string("old")),
              std::nullopt);
    EXPECT_TRUE(ko::HttpRequestStringBodyModifier("x").headerModifiers().empty());
}

}  // namespace
