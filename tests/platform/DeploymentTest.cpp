#include "platform/Deployment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ko::Deployment;

TEST(DeploymentTest, DottedLookupsByType) {
    ko::Error error;
    const auto d = Deployment::fromText(
        R"({"kocore":{"log_key":"abc","port":1863,"nested":{"x":"y"}},"flag":true})", &error);
    ASSERT_FALSE(error) << error.describe();
    EXPECT_EQ(d.string("kocore.log_key"), "abc");
    EXPECT_EQ(d.integer("kocore.port"), 1863);
    EXPECT_EQ(d.string("kocore.nested.x"), "y");
    EXPECT_EQ(d.string("kocore.port"), std::nullopt);  // wrong type
    EXPECT_EQ(d.integer("kocore.log_key"), std::nullopt);
    EXPECT_EQ(d.string("kocore.missing"), std::nullopt);
    EXPECT_EQ(d.string("kocore.log_key.deeper"), std::nullopt);
    EXPECT_EQ(d.find("flag")->get<bool>(), true);
}

TEST(DeploymentTest, BadTextGivesAnEmptyInstanceAndAClearError) {
    struct Case {
        const char* text;
        int code;
    };
    for (const Case& c : {Case{"{not json", Deployment::kNotJson}, Case{"[1,2]", Deployment::kNotObject},
                          Case{"", Deployment::kNotJson}}) {
        ko::Error error;
        const auto d = Deployment::fromText(c.text, &error);
        EXPECT_EQ(error.domain, Deployment::kErrorDomain) << c.text;
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(d.find("anything"), nullptr);
        EXPECT_TRUE(d.settings().empty());
    }
}

TEST(DeploymentTest, MissingFileNamesThePathButBrokenFileDoesNotEchoItsText) {
    ko::Error error;
    Deployment::fromFile(kotest::dataRoot() / "nope.json", &error);
    EXPECT_EQ(error.code, Deployment::kFileUnreadable);
    EXPECT_NE(error.message.find("nope.json"), std::string::npos);

    const auto broken = kotest::dataRoot() / "broken.json";
    std::ofstream(broken) << R"({"secret": "hunter2")";
    Deployment::fromFile(broken, &error);
    EXPECT_EQ(error.code, Deployment::kNotJson);
    EXPECT_EQ(error.message.find("hunter2"), std::string::npos);
}

TEST(DeploymentTest, InstanceReadsTheFileNamedByTheEnvironment) {
    // CTest points ZANTOKO_DEPLOYMENT_FILE at tests/data/deployment.json.
    const auto& d = Deployment::instance();
    EXPECT_FALSE(d.loadError()) << d.loadError().describe();
    EXPECT_TRUE(d.string("kocore.log_key").has_value());
    EXPECT_TRUE(d.string("kocore.log_iv").has_value());
}

}  // namespace
