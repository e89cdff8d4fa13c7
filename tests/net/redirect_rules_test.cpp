#include "net/redirect_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"

namespace oxsms::net {
namespace {

std::string Refusal(const std::string& method, const std::string& from, const std::string& to) {
  try {
    CheckRedirect(method, from, to, 307);
  } catch (const HttpError& e) {
    return e.what();
  }
  return {};
}

TEST(RedirectRulesTest, OnlyAGetOrHeadToTheSameSchemeHostAndPortIsFollowed) {
  EXPECT_EQ(Refusal("GET", "https://pay.example.it/a", "https://PAY.example.it:443/b"), "");
  EXPECT_EQ(Refusal("HEAD", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?x=1"), "");

  for (const char* to : {"http://pay.example.it/b", "https://pay.example.it:8443/b",
                         "https://evil.example/b", "https://pay.example.it.evil.example/b",
                         "ftp://pay.example.it/b", "/relative/only"}) {
    EXPECT_NE(Refusal("GET", "https://pay.example.it/a", to).find("altro server"),
              std::string::npos)
        << to;
  }
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    EXPECT_NE(Refusal(method, "https://pay.example.it/a", "https://pay.example.it/b")
                  .find("una richiesta " + std::string(method) + " non viene inviata di nuovo"),
              std::string::npos);
  }
}

TEST(RedirectRulesTest, RefusalNamesBothAddressesWithoutCredentials) {
  const std::string message =
      Refusal("POST", "https://sms.example/smsox/x.json?pwd=segreta",
              "https://utente:chiave@altro.example/raccolta?k=1");
  EXPECT_NE(message.find("https://sms.example/smsox/x.json"), std::string::npos) << message;
  EXPECT_NE(message.find("https://altro.example/raccolta"), std::string::npos) << message;
  for (const char* secret : {"segreta", "chiave", "utente", "k=1"}) {
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace oxsms::net
