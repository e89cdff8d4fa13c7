#include "net/header_rules.h"

#include <gtest/gtest.h>

#include "net/curl_error_text.h"
#include "net/http_client.h"

namespace oxsms::net {
namespace {

TEST(CleanHeaderValue, TrimsLineEndsAndBlanksAroundTheValue) {
  EXPECT_EQ(CleanHeaderValue("Authorization", "KEY-1\r\n"), "KEY-1");
  EXPECT_EQ(CleanHeaderValue("Authorization", "  KEY-1 \t\r\n\r\n"), "KEY-1");
  EXPECT_EQ(CleanHeaderValue("Authorization", "KEY\n"), "KEY");
  EXPECT_EQ(CleanHeaderValue("X", "a b"), "a b");
  EXPECT_EQ(CleanHeaderValue("X", "\r\n"), "");
  EXPECT_EQ(CleanHeaderValue("X", ""), "");
}

TEST(CleanHeaderValue, RefusesLineBreaksInsideTheValueWithoutShowingIt) {
  for (const char* value : {"a\r\nInjected: 1", "a\rb", "a\nb", "\r\nX-Evil: 1\r\n"}) {
    try {
      CleanHeaderValue("Authorization", value);
      ADD_FAILURE() << "accepted " << value;
    } catch (const HttpError& e) {
      std::string message = e.what();
      EXPECT_NE(message.find("Authorization"), std::string::npos) << message;
      EXPECT_EQ(message.find("Injected"), std::string::npos) << message;
    }
  }
}

TEST(CheckHeaderName, AcceptsTokensOnly) {
  EXPECT_NO_THROW(CheckHeaderName("Content-Type"));
  EXPECT_NO_THROW(CheckHeaderName("X_Custom.1"));
  EXPECT_THROW(CheckHeaderName(""), HttpError);
  EXPECT_THROW(CheckHeaderName("Bad Name"), HttpError);
  EXPECT_THROW(CheckHeaderName("Name:"), HttpError);
  EXPECT_THROW(CheckHeaderName("X\r\nY"), HttpError);
}

TEST(RedactUrl, DropsCredentialsAndQueryKeepsHostPortAndPath) {
  EXPECT_EQ(RedactUrl("http://user:pw@host:8184/smsox/a.json"), "http://host:8184/smsox/a.json");
  EXPECT_EQ(RedactUrl("https://user@host/x?key=secret#f"), "https://host/x");
  EXPECT_EQ(RedactUrl("https://us@er:p@ss@host"), "https://host");
  EXPECT_EQ(RedactUrl("http://host/path/with@sign"), "http://host/path/with@sign");
  EXPECT_EQ(RedactUrl("http://host:1/a"), "http://host:1/a");
  EXPECT_EQ(RedactUrl("user:pw@host/x?a=1"), "host/x");
}

TEST(DescribeCurlFailure, NamesTheAddressAndHidesTheCredentialEverywhere) {
  std::string text = DescribeCurlFailure(CURLE_COULDNT_CONNECT,
                                         "Failed to connect to user:segreta@host port 80\n",
                                         "http://user:segreta@host/p?pwd=altra");
  EXPECT_EQ(text.find("segreta"), std::string::npos) << text;
  EXPECT_EQ(text.find("altra"), std::string::npos) << text;
  EXPECT_NE(text.find("http://host/p"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Connessione al server non riuscita", 0), 0u) << text;
  EXPECT_NE(text.back(), '\n');
}

}  // namespace
}  // namespace oxsms::net
