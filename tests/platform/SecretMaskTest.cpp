#include "platform/SecretMask.h"

#include <gtest/gtest.h>

namespace {

using ko::SecretMask;

TEST(SecretMaskTest, PasswordAndFingerprint) {
    EXPECT_EQ(SecretMask::password("hunter2"), "******");
    EXPECT_EQ(SecretMask::password(""), "******");
    // MD5("abc"), a published test vector.
    EXPECT_EQ(SecretMask::fingerprint("abc", 3), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(SecretMaskTest, RedactsEachFormAndKeepsTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(<login account="bob" password="p@ss w0rd" kickout="true"/>)",
         R"(<login account="bob" password="******" kickout="true"/>)"},
        {"<ztuss>abc.def</ztuss><name>x</name>", "<ztuss>******</ztuss><name>x</name>"},
        {"<Cookie type=\"a\">k=v</Cookie>", "<Cookie type=\"a\">******</Cookie>"},
        {"user 1.0 R 3\r\nsessionid: 0a0b0c\r\nmethod:login\r\n",
         "user 1.0 R 3\r\nsessionid: ******\r\nmethod:login\r\n"},
        {"a=1; ztuss=XYZ; b=2", "a=1; ztuss=******; b=2"},
        {"https://h/p?uid=5&ko_token=abc&x=1", "https://h/p?uid=5&ko_token=******&x=1"},
        {R"({"acc_token":"t\"q","uid":7,"key":12345})", R"({"acc_token":"******","uid":7,"key":******})"},
        {R"({"password" : "x", "passwordHint":"y"})", R"({"password" : "******", "passwordHint":"y"})"},
        {"PASSWORD='x'", "PASSWORD='******'"},
        {"monkey=1 keyboard=2 password=", "monkey=1 keyboard=2 password="},  // empty stays empty
        {"no secrets here: password is a word", "no secrets here: password is a word"},
        // HTTP header dumps and bodies.
        {"Cookie: a=1; b=2\r\nAuthorization: Bearer x\r\nX-PROXY-SIGN: s1g\r\nHost: h\r\n",
         "Cookie: ******\r\nAuthorization: ******\r\nX-PROXY-SIGN: ******\r\nHost: h\r\n"},
        {R"({"X-Proxy-Sign":"s","userPassword":"p","csrf_token":"t","tokenType":"bearer"})",
         R"({"X-Proxy-Sign":"******","userPassword":"******","csrf_token":"******","tokenType":"bearer"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecretMask::redact(c.in), c.out) << c.in;
}

TEST(SecretMaskTest, UnterminatedValuesAreMaskedToTheEnd) {
    EXPECT_EQ(SecretMask::redact(R"(x password="abc)"), R"(x password="******)");
    EXPECT_EQ(SecretMask::redact("<stoken>abc"), "<stoken>******");
}

}  // namespace
