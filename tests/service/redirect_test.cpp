#include "service/protocol/redirect.h"

#include <gtest/gtest.h>

namespace {

using namespace keldoauth::service;

constexpr auto kPublic = grants::ApplicationKind::kPublic;
constexpr auto kConfidential = grants::ApplicationKind::kConfidential;

bool isOneOf(const std::string& asked, const std::string& registered,
             grants::ApplicationKind kind = kPublic) {
  return isRegistered(asked, {grants::RedirectAddress(registered)}, kind);
}

TEST(RedirectTest, TellsTheFormsApart) {
  const std::pair<const char*, AddressForm> kForms[] = {
      {"https://app.example/cb", AddressForm::kWeb},
      {"https://app.example:8443/cb?x=%41", AddressForm::kWeb},
      {"https://[2001:db8::1]/cb", AddressForm::kWeb},
      {"https://localhost/cb", AddressForm::kWeb},
      {"http://127.0.0.1/", AddressForm::kLoopback},
      {"http://127.0.0.1:51004/cb", AddressForm::kLoopback},
      {"http://[::1]:1", AddressForm::kLoopback},
      {"http://localhost:65535?x", AddressForm::kLoopback},
      {"com.example.app:/oauth2redirect", AddressForm::kPrivateUse},
      {"com.example.app:/", AddressForm::kPrivateUse},
      {"com.example.app://callback", AddressForm::kPrivateUse},
  };
  for (const auto& [address, form] : kForms) EXPECT_EQ(formOf(address), form) << address;
}

TEST(RedirectTest, RefusesWhatNobodyMayBeSentTo) {
  for (const char* address : {"",
                              " ",
                              "https://",
                              "https:///cb",
                              "https:/app.example/cb",
                              "http://app.example/cb",
                              "HTTPS://app.example/cb",
                              "https://user@app.example/",
                              "https://user:word@app.example/",
                              "https://app.example@evil.example/",
                              "http://127.0.0.1@evil.example/",
                              "http://127.0.0.1:80@evil.example/",
                              "https://app.example/#",
                              "https://app.example/cb#token",
                              "https://app.example/a b",
                              "https://app.example\\@evil.example/",
                              "https://app.example/\r\nX: y",
                              "https://app.example/%",
                              "https://app.example/%4",
                              "https://app.example/%zz",
                              "https://app.example/%00",
                              "https://app.example/%0d%0aX:",
                              "https://app%2eexample/",
                              "https://.example/",
                              "https://-a.example/",
                              "https://app.example:/",
                              "https://app.example:0/",
                              "https://app.example:65536/",
                              "https://app.example:80x/",
                              "https://app.example:+80/",
                              "https://\xC3\xA9.example/",
                              "javascript:alert(1)",
                              "javascript:/alert(1)",
                              "data:text/html,x",
                              "data:/x",
                              "file:///etc/passwd",
                              "about:blank",
                              "vbscript:x",
                              "app:/cb",
                              "myapp://cb",
                              "urn:ietf:wg:oauth:2.0:oob",
                              "com.example.app:cb",
                              "com.example.app:",
                              "com.example.app",
                              ".com.example:/cb",
                              "com.example.:/cb",
                              "com..example:/cb",
                              "1com.example:/cb",
                              "com.example.app:/cb#f",
                              "com.example.app://user@host/cb",
                              "com.ex ample:/cb",
                              "com.ex%61mple:/cb"}) {
    EXPECT_EQ(formOf(address), AddressForm::kNone) << address;
  }
}

TEST(RedirectTest, KnowsThreeNamesOfTheLoopbackInterfaceAndNoOther) {
  for (const char* host : {"127.0.0.2",
                           "127.1",
                           "0.0.0.0",
                           "0x7f.0.0.1",
                           "2130706433",
                           "localhost.",
                           "LOCALHOST",
                           "localhost.evil.example",
                           "127.0.0.1.evil.example",
                           "::1",
                           "[::]",
                           "[0:0:0:0:0:0:0:1]",
                           "[::0001]",
                           "[::ffff:127.0.0.1]",
                           "[::1%25lo]",
                           "[::1",
                           "[::1]x",
                           "[]",
                           "[",
                           "]"}) {
    EXPECT_EQ(formOf("http://" + std::string(host) + "/cb"), AddressForm::kNone) << host;
    EXPECT_FALSE(isOneOf("http://" + std::string(host) + "/cb", "http://127.0.0.1/cb")) << host;
  }
}

TEST(RedirectTest, OnlyPublicApplicationsHaveASchemeOfTheirOwn) {
  EXPECT_TRUE(isRedirectAddress("com.example.app:/cb", kPublic));
  EXPECT_FALSE(isRedirectAddress("com.example.app:/cb", kConfidential));
  EXPECT_FALSE(isOneOf("com.example.app:/cb", "com.example.app:/cb", kConfidential));
}

TEST(RedirectTest, ThePortOfALoopbackAddressMayBeAny) {
  for (const char* registered : {"http://127.0.0.1/cb", "http://127.0.0.1:8080/cb"}) {
    for (const char* asked :
         {"http://127.0.0.1/cb", "http://127.0.0.1:1/cb", "http://127.0.0.1:65535/cb"}) {
      EXPECT_TRUE(isOneOf(asked, registered)) << asked;
      EXPECT_TRUE(isOneOf(asked, registered, kConfidential)) << asked;
    }
  }
  EXPECT_TRUE(isOneOf("http://[::1]:7/cb", "http://[::1]/cb"));
  EXPECT_TRUE(isOneOf("http://localhost:7/cb", "http://localhost/cb"));
  EXPECT_TRUE(isOneOf("http://127.0.0.1:7", "http://127.0.0.1"));
}

TEST(RedirectTest, TheRestOfALoopbackAddressIsComparedByteByByte) {
  for (const char* asked :
       {"http://localhost/cb", "http://[::1]/cb", "https://127.0.0.1/cb", "http://127.0.0.1",
        "http://127.0.0.1:7/", "http://127.0.0.1:7/cb/", "http://127.0.0.1:7/CB",
        "http://127.0.0.1:7/%63b", "http://127.0.0.1:7/cb?x=1", "http://127.0.0.1:7/a/../cb",
        "http://127.0.0.1:7//cb", "http://127.0.0.1:0/cb", "http://127.0.0.1:/cb",
        "http://127.0.0.1:7:8/cb", "http://127.0.0.1:99999/cb"}) {
    EXPECT_FALSE(isOneOf(asked, "http://127.0.0.1/cb")) << asked;
  }
}

TEST(RedirectTest, ThePortOfAnyOtherAddressMayNot) {
  EXPECT_FALSE(isOneOf("https://app.example:8443/cb", "https://app.example/cb"));
  EXPECT_FALSE(isOneOf("https://127.0.0.1:8443/cb", "https://127.0.0.1/cb"));
  EXPECT_FALSE(isOneOf("com.example.app://h:1/cb", "com.example.app://h/cb"));
}

TEST(RedirectTest, ASchemeOfItsOwnIsComparedByteByByte) {
  EXPECT_TRUE(isOneOf("com.example.app:/cb", "com.example.app:/cb"));
  for (const char* asked : {"com.example.App:/cb", "com.example.app:/cb/", "com.example.app://cb",
                            "com.example.app2:/cb", "com.example.app:/cb?x"}) {
    EXPECT_FALSE(isOneOf(asked, "com.example.app:/cb")) << asked;
  }
}

TEST(RedirectTest, AnEntryWithoutASchemeIsNoSchemeOfItsOwn) {
  EXPECT_FALSE(isOneOf("my.app:8443/cb", "my.app:8443/cb"));
  EXPECT_TRUE(isOneOf("https://my.app:8443/cb", "my.app:8443/cb"));
  EXPECT_TRUE(isOneOf("http://127.0.0.1:9/cb", "127.0.0.1:7/cb"));
  EXPECT_FALSE(isOneOf("https://127.0.0.1:9/cb", "127.0.0.1:7/cb"));
}

TEST(RedirectTest, TheOnlyAddressIsTheDefault) {
  const auto only = [](const std::string& address) {
    return onlyAddress({grants::RedirectAddress(address)}, kPublic);
  };
  EXPECT_EQ(only("com.example.app:/cb"), "com.example.app:/cb");
  EXPECT_EQ(only("http://127.0.0.1/cb"), "http://127.0.0.1/cb");
  EXPECT_EQ(only("127.0.0.1:7/cb"), "http://127.0.0.1:7/cb");
  EXPECT_EQ(only("app.example/cb"), "https://app.example/cb");
  EXPECT_EQ(only("http://app.example/cb"), "");
}

TEST(RedirectTest, TheOriginIsWhatPeopleAreShown) {
  EXPECT_EQ(originOf("https://app.example:1/cb?x"), "https://app.example:1");
  EXPECT_EQ(originOf("http://127.0.0.1?x=https://y/"), "http://127.0.0.1");
  EXPECT_EQ(originOf("com.example.app:/cb"), "com.example.app:");
}

}  // namespace
