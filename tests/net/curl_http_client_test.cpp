// CurlHttpClient over real HTTP against the simulator of the maker's services.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tools/maker-sim/sim_fixture.h"
#include "platform/activity_log.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace oxsms::testing {
namespace {

using nlohmann::json;
using net::HttpError;
using net::HttpRequest;

const char* const kApiKey = "QKvaTm0wR7pLs2NdY9eUa4Zc6HbJi-3GfWoXn8E";

// A loopback port nobody listens on.
int ClosedPort() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  close(sock);
  return ntohs(address.sin_port);
}

// what() of the HttpError, or with `described` Describe() of it.
std::string ErrorOf(net::HttpClient& client, const HttpRequest& request, bool described = false) {
  try {
    client.Send(request);
  } catch (const HttpError& e) {
    return described ? platform::Describe(e) : e.what();
  }
  ADD_FAILURE() << "no HttpError for " << request.url;
  return {};
}

class CurlHttpClientTest : public SimFixture {
 protected:
  // A request whose reply comes after 3 s, sent with a time-out of 200 ms:
  // the error, raised well before the reply.
  std::string TimedOut() {
    const std::string path = "/smsox/verificautente.json";
    Control("POST", "/_sim/faults", {{"path", path}, {"kind", "delay"}, {"ms", 3000}});
    HttpRequest request;
    request.url = Url(path);
    request.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
    request.total_timeout = std::chrono::milliseconds(200);
    auto start = std::chrono::steady_clock::now();
    std::string message = ErrorOf(client_, request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_NE(message.find("Tempo di attesa scaduto"), std::string::npos) << message;
    return message;
  }
};

TEST_F(CurlHttpClientTest, HeaderValueEndingInCrLfIsTrimmedAndTheRequestStaysIntact) {
  net::HttpResponse response =
      Post("/home/verifica_alias.json", R"({"alias":"STUDIO"})",
           {{"Authorization", std::string(kApiKey) + "\r\n"}, {"Content-Type", "application/json"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(json::parse(response.body)["codice"], 1) << response.body;
  json recorded = Control("GET", "/_sim/requests")[0];
  EXPECT_EQ(recorded["headers"]["Authorization"], kApiKey);
  EXPECT_EQ(recorded["body"], R"({"alias":"STUDIO"})");
}

TEST_F(CurlHttpClientTest, HeaderValueWithLineBreakInsideIsRefusedBeforeSending) {
  HttpRequest request;
  request.url = Url("/home/verifica_alias.json");
  request.headers = {{"Authorization", "KEY\r\nX-Injected: 1"}};
  EXPECT_THROW(client_.Send(request), HttpError);
  request.headers = {{"Bad Name", "x"}};
  EXPECT_THROW(client_.Send(request), HttpError);
  EXPECT_TRUE(Control("GET", "/_sim/requests").empty());
}

TEST_F(CurlHttpClientTest, RedirectOfAGetWithinTheHostIsFollowedButAPostIsNeverSentAgain) {
  Control("POST", "/_sim/faults",
          {{"path", "/moved"}, {"kind", "redirect"}, {"location", "/nuovo"}, {"status", 301}});
  HttpRequest get;
  get.method = "GET";
  get.url = Url("/moved");
  EXPECT_EQ(client_.Send(get).status, 404);  // the target's own reply
  json requests = Control("GET", "/_sim/requests");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["method"], "GET");
  EXPECT_EQ(requests[1]["path"], "/nuovo");

  Control("DELETE", "/_sim/requests");
  for (int status : {301, 302, 303, 307, 308}) {
    Control("POST", "/_sim/faults",
            {{"path", "/moved.json"}, {"kind", "redirect"}, {"times", 1},
             {"location", "/smsox/verificautente.json"}, {"status", status}});
    HttpRequest post;
    post.url = Url("/moved.json");
    post.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
    const std::string message = ErrorOf(client_, post);
    EXPECT_NE(message.find("Reindirizzamento non seguito"), std::string::npos) << message;
    EXPECT_NE(message.find("HTTP " + std::to_string(status)), std::string::npos) << message;
  }
  EXPECT_TRUE(Control("GET", "/_sim/requests?path=/smsox/verificautente.json").empty());
}

TEST_F(CurlHttpClientTest, RedirectToAnotherHostIsNeverFollowed) {
  makersim::MakerSimulator other;
  other.Start();
  const std::string elsewhere = other.base_url() + "/smsox/verificautente.json";
  Control("POST", "/_sim/faults", {{"path", "/smsox/verificautente.json"}, {"kind", "redirect"},
                                   {"location", elsewhere}, {"status", 307}});
  HttpRequest post;
  post.url = Url("/smsox/verificautente.json");
  post.headers = {{"Authorization", kApiKey}};
  post.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
  const std::string message = ErrorOf(client_, post);
  EXPECT_NE(message.find(elsewhere), std::string::npos) << message;

  HttpRequest get;
  get.method = "GET";
  get.url = post.url;
  EXPECT_NE(ErrorOf(client_, get).find("altro server"), std::string::npos);

  // The same host by another name is another host too.
  Control("DELETE", "/_sim/faults");
  const std::string by_name = "http://localhost:" + std::to_string(sim_.port()) + "/x";
  Control("POST", "/_sim/faults",
          {{"path", "/y"}, {"kind", "redirect"}, {"location", by_name}});
  get.url = Url("/y");
  EXPECT_NE(ErrorOf(client_, get).find("altro server"), std::string::npos);

  HttpRequest log;
  log.method = "GET";
  log.url = other.base_url() + "/_sim/requests";
  EXPECT_EQ(client_.Send(log).body, "[]") << "nothing reached the other host";
  EXPECT_TRUE(Control("GET", "/_sim/requests?path=/x").empty());
}

TEST_F(CurlHttpClientTest, EndlessRedirectsEndInAnError) {
  Control("POST", "/_sim/faults", {{"path", "/loop"}, {"kind", "redirect"}, {"location", "/loop"}});
  HttpRequest request;
  request.method = "GET";
  request.url = Url("/loop");
  EXPECT_NE(ErrorOf(client_, request).find("Troppi reindirizzamenti"), std::string::npos);
}

TEST_F(CurlHttpClientTest, AStalledReplyTimesOutButASlowOneThatKeepsMovingArrives) {
  const std::string path = "/smsox/verificautente.json";
  HttpRequest request;
  request.url = Url(path);
  request.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
  request.stall_timeout = std::chrono::seconds(1);

  // About 80 bytes at one every 25 ms: twice the stall time, always moving.
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "trickle"}, {"ms", 25}, {"times", 1}});
  auto start = std::chrono::steady_clock::now();
  net::HttpResponse slow = client_.Send(request);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(slow.status, 200);
  EXPECT_NE(slow.body.find("1001"), std::string::npos) << slow.body;

  // Nothing moves at all (a request without a body to a server that does
  // not answer): given up after the stall time.
  Control("POST", "/_sim/faults", {{"path", "/lento"}, {"kind", "delay"}, {"ms", 4000}});
  HttpRequest silent;
  silent.method = "GET";
  silent.url = Url("/lento");
  silent.stall_timeout = std::chrono::seconds(1);
  start = std::chrono::steady_clock::now();
  const std::string message = ErrorOf(client_, silent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_NE(message.find("Tempo di attesa scaduto"), std::string::npos) << message;
}

TEST_F(CurlHttpClientTest, ReplyBeyondTheTotalTimeoutRaisesNamingTheAddress) {
  std::string message = TimedOut();
  EXPECT_NE(message.find(Url("/smsox/verificautente.json")), std::string::npos) << message;
}

TEST_F(CurlHttpClientTest, ServerFaultsAreRepliesButADroppedConnectionIsAnError) {
  const std::string path = "/smsox/verificautente.json";
  const std::string body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "http500"}, {"message", "guasto"}, {"times", 1}});
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "empty"}, {"times", 1}});
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "nonjson"}, {"times", 1}});
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "refuse"}, {"times", 1}});

  net::HttpResponse failed = Post(path, body);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "guasto");
  net::HttpResponse empty = Post(path, body);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
  net::HttpResponse html = Post(path, body);
  EXPECT_TRUE(json::parse(html.body, nullptr, false).is_discarded()) << html.body;
  EXPECT_NE(html.content_type.find("text/html"), std::string::npos);
  EXPECT_THROW(Post(path, body), HttpError);
  // Every fault was armed for one request: the next one is served normally.
  EXPECT_NE(Post(path, body).body.find("outvalue"), std::string::npos);
}

TEST_F(CurlHttpClientTest, UnreachableServerErrorNamesTheAddressButNoCredential) {
  int port = ClosedPort();
  HttpRequest request;
  request.url = "http://demo:segreta@127.0.0.1:" + std::to_string(port) + "/smsox/x.json?pwd=altra";
  std::string message = ErrorOf(client_, request);
  EXPECT_NE(message.find("http://127.0.0.1:" + std::to_string(port) + "/smsox/x.json"), std::string::npos)
      << message;
  EXPECT_EQ(message.find("segreta"), std::string::npos) << message;
  EXPECT_EQ(message.find("altra"), std::string::npos) << message;
  // A second request's text may differ in curl's timing ("after 0 ms"), so
  // only its end is compared.
  const std::string described = ErrorOf(client_, request, true);
  const std::string context = " [host 127.0.0.1:" + std::to_string(port) + "]";
  ASSERT_GT(described.size(), context.size());
  EXPECT_EQ(described.substr(described.size() - context.size()), context) << described;
  EXPECT_EQ(described.find("segreta"), std::string::npos) << described;

  request.url = "ftp://127.0.0.1/file";
  EXPECT_NE(ErrorOf(client_, request).find("Protocollo non supportato"), std::string::npos);
}

TEST_F(CurlHttpClientTest, OneClientReusesItsConnectionAcrossCalls) {
  for (int i = 0; i < 8; ++i) {  // beyond httplib's default of 5 requests per connection
    ASSERT_EQ(Post("/home/verifica_alias.json", R"({"alias":"STUDIO"})", {{"Authorization", kApiKey}}).status,
              200);
  }
  json requests = Control("GET", "/_sim/requests");
  ASSERT_EQ(requests.size(), 8u);
  for (const auto& request : requests) EXPECT_EQ(request["remote_port"], requests[0]["remote_port"]);
}

TEST_F(CurlHttpClientTest, MethodsOtherThanPostCarryTheirBody) {
  Control("POST", "/_sim/faults", {{"path", "/a"}, {"kind", "http500"}});
  Control("POST", "/_sim/faults", {{"path", "/b"}, {"kind", "http500"}});
  ASSERT_EQ(Control("GET", "/_sim/faults").size(), 2u);
  net::HttpRequest request;
  request.method = "DELETE";
  request.url = Url("/_sim/faults?path=/a");
  EXPECT_EQ(client_.Send(request).status, 200);
  json left = Control("GET", "/_sim/faults");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["path"], "/b");

  request.method = "PUT";
  request.url = Url("/echo");
  request.body = "contenuto";
  EXPECT_EQ(client_.Send(request).status, 404);
  json recorded = Control("GET", "/_sim/requests?path=/echo");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["method"], "PUT");
  EXPECT_EQ(recorded[0]["body"], "contenuto");
}

TEST_F(CurlHttpClientTest, WaitingWorkIsDoneWhileTheReplyIsOnItsWay) {
  const std::string path = "/smsox/verificautente.json";
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "delay"}, {"ms", 150}, {"times", 3}});
  int asked = 0;
  int steps = 4;  // what there is to do
  client_.SetWaitingWork([&] {
    ++asked;
    if (steps == 0) return false;
    --steps;
    return true;
  });

  net::HttpResponse delayed = Post(path, InvalueBody({{"user", "demo"}, {"pwd", "demo"}}));
  EXPECT_EQ(delayed.status, 200);
  EXPECT_NE(delayed.body.find("outvalue"), std::string::npos) << delayed.body;
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(asked, 5) << "asked until there was nothing to do, then no more";

  // Asked again at the next request; no longer once it is taken away.
  steps = 1;
  Post(path, InvalueBody({{"user", "demo"}, {"pwd", "demo"}}));
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(asked, 7);
  client_.SetWaitingWork({});
  Post(path, InvalueBody({{"user", "demo"}, {"pwd", "demo"}}));
  EXPECT_EQ(asked, 7);
}

TEST_F(CurlHttpClientTest, TimeSpentOnWaitingWorkIsNotTheServersSilence) {
  // The reply comes after 100 ms while one step of the work holds the thread
  // for longer than the stall time (a row locked at the desk): the reply that
  // waited meanwhile is read, not taken for a server that said nothing.
  const std::string path = "/smsox/verificautente.json";
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "delay"}, {"ms", 100}, {"times", 1}});
  bool worked = false;
  client_.SetWaitingWork([&] {
    if (worked) return false;
    worked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return false;
  });
  HttpRequest request;
  request.url = Url(path);
  request.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
  request.stall_timeout = std::chrono::seconds(1);
  const net::HttpResponse reply = client_.Send(request);
  EXPECT_TRUE(worked);
  EXPECT_NE(reply.body.find("outvalue"), std::string::npos) << reply.body;

  // A server that stays silent is still given up while there is work to do.
  Control("POST", "/_sim/faults", {{"path", "/lento"}, {"kind", "delay"}, {"ms", 6000}});
  int steps = 0;
  client_.SetWaitingWork([&] {
    ++steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  });
  HttpRequest silent;
  silent.method = "GET";
  silent.url = Url("/lento");
  silent.stall_timeout = std::chrono::seconds(1);
  const auto start = std::chrono::steady_clock::now();
  const std::string message = ErrorOf(client_, silent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_NE(message.find("Tempo di attesa scaduto"), std::string::npos) << message;
  EXPECT_GT(steps, 2);
  client_.SetWaitingWork({});
}

TEST_F(CurlHttpClientTest, WaitingWorkThatRaisesCostsNeitherThisRequestNorTheNext) {
  const std::string path = "/smsox/verificautente.json";
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "delay"}, {"ms", 50}, {"times", 2}});
  int asked = 0;
  client_.SetWaitingWork([&]() -> bool {
    ++asked;
    throw std::runtime_error("guasto");
  });
  for (int i = 0; i < 2; ++i) {
    net::HttpResponse reply = Post(path, InvalueBody({{"user", "demo"}, {"pwd", "demo"}}));
    EXPECT_NE(reply.body.find("outvalue"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(asked, 2) << "given up for the rest of each request";
  client_.SetWaitingWork({});
}

TEST_F(CurlHttpClientTest, WaitingWorkThatRaisesIsLogged) {
  const std::string path = "/smsox/verificautente.json";
  Control("POST", "/_sim/faults", {{"path", path}, {"kind", "delay"}, {"ms", 50}, {"times", 1}});
  TempDir dir;
  ManualClock clock;
  platform::ActivityLog log(dir / "sms.log", clock);
  net::CurlOptions options;
  options.log = &log;
  net::CurlHttpClient client(options);
  client.SetWaitingWork([]() -> bool { throw std::runtime_error("archivio occupato"); });
  HttpRequest request;
  request.url = Url(path);
  request.body = InvalueBody({{"user", "demo"}, {"pwd", "demo"}});
  EXPECT_EQ(client.Send(request).status, 200);
  EXPECT_NE(ReadFile(dir / "sms.log")
                .find("Lavoro durante l'attesa della risposta interrotto: archivio occupato"),
            std::string::npos);
}

TEST_F(CurlHttpClientTest, EndlessWaitingWorkDoesNotOutlastTheTimeout) {
  int steps = 0;
  client_.SetWaitingWork([&] {
    ++steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  TimedOut();
  EXPECT_GT(steps, 10);
  client_.SetWaitingWork({});
}

}  // namespace
}  // namespace oxsms::testing
