// A page served by morvane-cli --serve, open in a real headless browser
// (Debian's chromium, driven through chromedriver's WebDriver protocol),
// shows a change saved to its template without being reloaded by hand.

#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <httplib.h>

#include "preview/test_process.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;
using testing::TempDir;
using testing::TestProcess;

// A port that nothing listens on now.
int FreePort() {
  // Binds a loopback socket to port 0, which lets the kernel choose a free port, reads the chosen
  // port back with getsockname, then closes the socket so chromedriver can take that port.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(sock);
  // sin_port is in network byte order; ntohs turns it into the number used in flags and URLs.
  return ntohs(address.sin_port);
}

// A WebDriver session of chromedriver, on a headless chromium that reaches
// nothing but the machine itself.
class Browser {
 public:
  // Starts chromedriver on a free port with the temporary directory as its working directory,
  // waits for its /status to report ready, then asks for a session; if any step fails, session_
  // stays empty and started() is false.
  explicit Browser(const TempDir& tmp)
      : port_(FreePort()),
        driver_({MORVANE_CHROMEDRIVER, "--port=" + std::to_string(port_),
                 "--log-path=" + tmp / "chromedriver.log"},
                tmp.path()),
        client_("127.0.0.1", port_) {
    client_.set_read_timeout(std::chrono::seconds(60));
    // The short connection timeout keeps each /status poll quick while the driver is still
    // starting; the long read timeout leaves room for slow commands such as creating the session
    // or loading a page.
    client_.set_connection_timeout(std::chrono::seconds(1));
    const bool ready = driver_.WaitUntil([&] {
      httplib::Result status = client_.Get("/status");
      return status && status->status == 200 && json::parse(status->body)["value"]["ready"] == true;
    });
    if (!ready) return;
    // Background networking, component updates and sync are turned off, and the profile lives in
    // the temporary directory.
    const json arguments = {"--headless",
                            "--no-sandbox",
                            "--disable-gpu",
                            "--disable-quic",
                            "--no-first-run",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--user-data-dir=" + tmp / "profile"};
    const json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"binary", MORVANE_CHROMIUM}, {"args", arguments}}}}}}}};
    const json session = Call("POST", "/session", capabilities);
    // Call gives null when the command fails, and a null has no sessionId, so a refused session
    // leaves session_ empty.
    if (session.contains("sessionId")) session_ = session["sessionId"].get<std::string>();
  }
  // Ends the session first, which closes the browser, then stops chromedriver and waits for it.
  ~Browser() {
    if (!session_.empty()) client_.Delete(("/session/" + session_).c_str());
    driver_.Signal(SIGTERM);
    driver_.Finish();
  }

  bool started() const { return !session_.empty(); }
  std::string driver_output() const { return driver_.out() + driver_.err(); }

  // Opens `url` and returns once the page is loaded.
  json Open(const std::string& url) { return Call("POST", SessionPath("/url"), {{"url", url}}); }
  // The text of the page now shown; empty while a page is being loaded.
  std::string BodyText() {
    const json text = Call("POST", SessionPath("/execute/sync"),
                           {{"script", "return document.body ? document.body.innerText : '';"},
                            {"args", json::array()}});
    return text.is_string() ? text.get<std::string>() : "";
  }

 private:
  std::string SessionPath(const std::string& command) const {
    return "/session/" + session_ + command;
  }

  // The "value" of a command's answer, or null when it failed.
  json Call(const std::string& method, const std::string& path, const json& body) {
    // Any method other than POST is sent as a GET.
    httplib::Result result = method == "POST"
                                 ? client_.Post(path.c_str(), body.dump(), "application/json")
                                 : client_.Get(path.c_str());
    if (!result || result->status != 200) return nullptr;
    // Parsed without exceptions: a body that is not JSON becomes a discarded value, which is not
    // an object, so the result is null.
    const json answer = json::parse(result->body, nullptr, false);
    return answer.is_object() && answer.contains("value") ? answer["value"] : json();
  }

  // port_ must stay declared before driver_ and client_: members are built in declaration order,
  // and both are built from port_.
  int port_;
  TestProcess driver_;
  httplib::Client client_;
  std::string session_;
};

TEST(LiveReloadInABrowser, ASavedTemplateShowsWithoutAManualReload) {
  TempDir tmp;
  tmp.Write("site/site.mvf", "CIB    ../www\r\nLAN    fr:_fr\r\nTRT    .htm\r\nSKP    .mvf\r\n");
  tmp.Write("site/index_xx.htm", "<html><body><p>Premier texte</p></body></html>\r\n");
  tmp.Write("www/.keep", "");
  // Port 0 lets the server pick a free port, which it reports in its output.
  TestProcess cli({MORVANE_CLI_PATH, "--quiet", "--serve", "127.0.0.1:0", "site/site.mvf"},
                  tmp.path(), {{"TZ", "UTC"}, {"LC_ALL", "C"}});
  // Waits for two lines of output, then takes the URL from the first, after its prefix.
  ASSERT_TRUE(cli.WaitUntil([&] { return cli.OutLines().size() >= 2; })) << cli.err();
  const std::string prefix = "Aperçu du site : ";
  ASSERT_THAT(cli.OutLines()[0], ::testing::StartsWith(prefix));
  const std::string url = cli.OutLines()[0].substr(prefix.size());

  Browser browser(tmp);
  ASSERT_TRUE(browser.started()) << browser.driver_output();
  browser.Open(url);
  // BodyText is empty while the page loads, so polling it waits through the load as well.
  ASSERT_TRUE(cli.WaitUntil([&] { return browser.BodyText() == "Premier texte"; }))
      << browser.BodyText();

  // The test only saves new bytes to the template; the page has to reload by itself, from the
  // server's event.
  tmp.Write("site/index_xx.htm", "<html><body><p>Second texte</p></body></html>\r\n");
  EXPECT_TRUE(cli.WaitUntil([&] { return browser.BodyText() == "Second texte"; }))
      << browser.BodyText();

  cli.Signal(SIGINT);
  // 130 is 128 plus 2, the number of SIGINT: the exit status expected after an interrupt.
  EXPECT_EQ(cli.Finish(), 130);
}

}  // namespace
}  // namespace morvane
