/*
 * Tests the preview server from outside. ParseServeAddress and WithLiveReload are checked against
 * tables of cases. PreviewServer is checked as a real server bound to a free loopback port over a
 * temporary site tree: pages, assets, a directory without an index page, and symbolic links that
 * point inside and outside the tree. For each test, the fixture writes the tree, starts the
 * server, calls SetSite with two index names, and opens an httplib client that sends URLs
 * unencoded, so every escape sequence under test reaches the server as written. RawExchange goes
 * around the client where the client's decoding would hide what the server wrote.
 */
#include "preview/preview_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include <httplib.h>

#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The opening of the injected live-reload script. Tests search for it to tell whether a response
// was rewritten, and comparing find with rfind shows it was put in only once.
constexpr char kScript[] = "<script>(function(){var s=new EventSource(";
// Written to disk and later read back, to show that the script is added only to the response and
// never to the file.
constexpr char kPage[] = "<html><body><p>Accueil</p></body></html>\n";

TEST(ParseServeAddress, TakesAPortAndAnOptionalAddress) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, int>> want;
  };
  // The accepted cases cover the default host, port 0, the upper bound 65535 and a bracketed IPv6
  // host. The rejected cases are: empty text, 65536, trailing letters, a colon with no host, an
  // unbracketed IPv6 host, a file name, a colon with no port, and a sign.
  const Case cases[] = {
      {"8081", std::pair<std::string, int>{"127.0.0.1", 8081}},
      {"0", std::pair<std::string, int>{"127.0.0.1", 0}},
      {"0.0.0.0:80", std::pair<std::string, int>{"0.0.0.0", 80}},
      {"localhost:65535", std::pair<std::string, int>{"localhost", 65535}},
      {"[::1]:8080", std::pair<std::string, int>{"::1", 8080}},
      {"", std::nullopt},
      {"65536", std::nullopt},
      {"80a", std::nullopt},
      {":8080", std::nullopt},
      {"::1:8080", std::nullopt},
      {"site.mvf", std::nullopt},
      {"host:", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ServeAddress> address = ParseServeAddress(c.text);
    // ASSERT rather than EXPECT, so that c.want is never dereferenced when only one side has a
    // value.
    ASSERT_EQ(address.has_value(), c.want.has_value());
    if (address) {
      EXPECT_EQ(address->host, c.want->first);
      EXPECT_EQ(address->port, c.want->second);
    }
  }
}

TEST(WithLiveReload, PutsTheScriptBeforeTheLastClosingBody) {
  // An empty text has no "</body>", so the result is the bare script appended to nothing. The
  // expected results below are built from it. The run number 7 must appear in the script's
  // comparison with the event data.
  const std::string script = WithLiveReload("", 7);
  EXPECT_THAT(script, HasSubstr("e.data!==\"7\""));
  struct Case {
    std::string html;
    std::string want;
  };
  // The third case shows that the last "</body>" wins, even inside an HTML comment, while an
  // escaped one in the text is ignored. The fourth case shows that the script is appended at the
  // end when there is no closing body.
  const Case cases[] = {
      {"<body>a</body>\n", "<body>a" + script + "</body>\n"},
      {"<BODY>a</BODY>", "<BODY>a" + script + "</BODY>"},
      {"<p>&lt;/body&gt;</body><!-- </body> -->",
       "<p>&lt;/body&gt;</body><!-- " + script + "</body> -->"},
      {"<p>no end", "<p>no end" + script},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(WithLiveReload(c.html, 7), c.want);
  }
}

// The whole answer to one request sent byte for byte, headers included as
// the server wrote them (the library's client decodes a Location).
std::string RawExchange(int port, const std::string& request) {
  // When the connect fails or the send is short, the answer stays empty, so the caller's HasSubstr
  // fails instead of the test hanging.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Reads until the server closes the connection or recv fails. The callers send "Connection:
    // close" so that the server ends the exchange.
    for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, got);
  }
  ::close(sock);
  return answer;
}

class PreviewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set first, because the absolute link targets and the ServedSite below are built from it.
    root_ = tmp_ / "www/site";
    tmp_.Write("www/site/index_fr.htm", kPage);
    tmp_.Write("www/site/index_en.htm", "<html><body><p>Home</p></body></html>\n");
    tmp_.Write("www/site/style.css", "body { color: red; }\n");
    // The explicit length of 10 keeps the NUL bytes, where a constructor from a plain literal
    // would stop at the first one.
    tmp_.Write("www/site/logo.png", std::string("\x89PNG\r\n\x1A\n\0\0", 10));
    tmp_.Write("www/site/data.bin", "bytes");
    // An upper-case extension, to show that the content type ignores ASCII case.
    tmp_.Write("www/site/OLD.HTM", "<p>old</p>");
    tmp_.Write("www/site/produits/index_fr.htm", kPage);
    tmp_.Write("www/site/vide/a.txt", "a");
    // "vide" holds a file and an empty subdirectory but no index page, so it is listed instead of
    // redirected.
    fs::create_directories(root_ + "/vide/sous");
    tmp_.Write("www/site/Actualit\xC3\xA9s/index_fr.htm", kPage);
    // Two files outside the served root whose text contains "SECRET", so any leak through a
    // traversal shows up in a response body.
    tmp_.Write("www/journal.txt", "SECRET journal");
    tmp_.Write("secret/secret.txt", "SECRET outside");
    // inner-link points inside the root and must be followed; out-link and secret.txt point
    // outside and must give 404.
    fs::create_directory_symlink(root_ + "/produits", root_ + "/inner-link");
    fs::create_directory_symlink(tmp_ / "secret", root_ + "/out-link");
    fs::create_symlink(tmp_ / "secret/secret.txt", root_ + "/secret.txt");
    // Port 0 lets the system pick a free port; port() then reports the real one.
    ASSERT_EQ(server_.Start({"127.0.0.1", 0}), "");
    // The names are tried in this order; only index_fr.htm exists on disk here, so it is the one
    // chosen.
    server_.SetSite({root_, {"index_fr.htm", "index_fr.html"}});
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.port());
    client_->set_url_encode(false);  // the requests go out exactly as written
    client_->set_read_timeout(std::chrono::seconds(10));
  }

  httplib::Result Get(const std::string& path) { return client_->Get(path.c_str()); }

  testing::TempDir tmp_;
  std::string root_;
  PreviewServer server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(PreviewServerTest, ServesFilesAsOnDiskWithTheirContentTypes) {
  // The URL carries the port actually bound, not the 0 that was asked for.
  EXPECT_EQ(server_.Url(), "http://127.0.0.1:" + std::to_string(server_.port()) + "/");
  struct Case {
    const char* path;
    const char* type;
    std::string body;
  };
  const Case cases[] = {
      {"/style.css", "text/css", "body { color: red; }\n"},
      {"/logo.png", "image/png", std::string("\x89PNG\r\n\x1A\n\0\0", 10)},
      {"/data.bin", "application/octet-stream", "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    httplib::Result result = Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(result->body, c.body);
  }
  // An HTML body is not compared whole, because the reload script is added to it; only the type
  // and the original text are checked.
  httplib::Result page = Get("/OLD.HTM");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_THAT(page->body, HasSubstr("<p>old</p>"));
  // A link inside the site is followed.
  httplib::Result linked = Get("/inner-link/index_fr.htm");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 200);
}

TEST_F(PreviewServerTest, ADirectoryGoesToItsIndexPageOrIsListed) {
  struct Case {
    const char* path;
    const char* location;
  };
  // A directory with an index page is redirected with 302 to that page, with or without a trailing
  // slash. "/vide" has no index, so it is redirected to "/vide/", the form against which its
  // listing's relative hrefs such as "a.txt" resolve.
  const Case cases[] = {
      {"/", "/index_fr.htm"},
      {"/produits", "/produits/index_fr.htm"},
      {"/produits/", "/produits/index_fr.htm"},
      {"/Actualit%C3%A9s", "/Actualit\xC3\xA9s/index_fr.htm"},  // decoded by the client
      {"/vide", "/vide/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    httplib::Result result = Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->get_header_value("Location"), c.location);
  }
  // Sent raw because httplib decodes Location. This shows the server keeps the request's
  // percent-encoding in the redirect target.
  EXPECT_THAT(RawExchange(server_.port(),
                          "GET /Actualit%C3%A9s/ HTTP/1.1\r\nHost: x\r\n"
                          "Connection: close\r\n\r\n"),
              HasSubstr("\r\nLocation: /Actualit%C3%A9s/index_fr.htm\r\n"));
  httplib::Result listing = Get("/vide/");
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 200);
  EXPECT_EQ(listing->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The listing starts with "../", then the entries, with directories marked by a trailing slash
  // in both the href and the text.
  EXPECT_THAT(listing->body, HasSubstr("<li><a href=\"../\">../</a></li>\n"
                                       "<li><a href=\"a.txt\">a.txt</a></li>\n"
                                       "<li><a href=\"sous/\">sous/</a></li>\n"));
  // Without index pages, the root is listed too.
  server_.SetSite({root_, {}});
  // With an empty index list, the root is listed instead of redirected. A name with non-ASCII
  // bytes appears percent-encoded in the href and raw in the link text.
  httplib::Result root = Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 200);
  EXPECT_THAT(root->body, HasSubstr("<a href=\"Actualit%C3%A9s/\">Actualit\xC3\xA9s/</a>"));
}

TEST_F(PreviewServerTest, NothingOutsideTheSiteIsServed) {
  // Each request tries to leave the root: plain dot-dot, percent-encoded dots in either case or
  // mixed, an encoded slash or backslash, double encoding, a doubled leading slash, the outward
  // links, and a NUL before an allowed extension. "root:" would reveal /etc/passwd.
  const char* requests[] = {
      "/../journal.txt",
      "/produits/../../journal.txt",
      "/%2e%2e/journal.txt",
      "/%2E%2E/journal.txt",
      "/.%2e/journal.txt",
      "/%2e./journal.txt",
      "/%2e%2e%2fjournal.txt",
      "/..%2Fjournal.txt",
      "/produits/%2e%2e/%2e%2e/journal.txt",
      "/%252e%252e/journal.txt",
      "/..%5cjournal.txt",
      "/../../../../../../etc/passwd",
      "//etc/passwd",
      "/%2F..%2F..%2Fjournal.txt",
      "/out-link/secret.txt",
      "/out-link/",
      "/secret.txt",
      "/journal.txt%00.htm",
  };
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    httplib::Result result = Get(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_THAT(result->body, Not(HasSubstr("SECRET")));
    EXPECT_THAT(result->body, Not(HasSubstr("root:")));
  }
}

TEST_F(PreviewServerTest, MissingFilesAndOtherMethods) {
  // A missing file, a missing directory, and a file asked for as a directory all get an HTML 404.
  for (const char* path : {"/missing.htm", "/produits/missing/", "/style.css/"}) {
    SCOPED_TRACE(path);
    httplib::Result result = Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
  }
  httplib::Result post = client_->Post("/index_fr.htm", "x", "text/plain");
  ASSERT_TRUE(post);
  // Any method other than GET and HEAD gets 405, with the allowed ones named in Allow.
  EXPECT_EQ(post->status, 405);
  EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
}

TEST_F(PreviewServerTest, HeadTellsWithoutTheBody) {
  httplib::Result css = client_->Head("/style.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css");
  // 21 is the byte length of "body { color: red; }\n".
  EXPECT_EQ(css->get_header_value("Content-Length"), "21");
  EXPECT_EQ(css->body, "");
  httplib::Result page = client_->Head("/index_fr.htm");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_EQ(page->body, "");
  httplib::Result root = client_->Head("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  httplib::Result missing = client_->Head("/missing.htm");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(PreviewServerTest, TheReloadScriptGoesIntoHtmlResponsesOnly) {
  struct Case {
    const char* path;
    bool script;
  };
  // The script goes into every HTML response, including generated listings and the 404 page, and
  // never into CSS or binary files.
  const Case cases[] = {{"/index_fr.htm", true}, {"/OLD.HTM", true},    {"/vide/", true},
                        {"/missing.htm", true},  {"/style.css", false}, {"/data.bin", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    httplib::Result result = Get(c.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body.find(kScript) != std::string::npos, c.script);
  }
  httplib::Result page = Get("/index_fr.htm");
  ASSERT_TRUE(page);
  // The script lies just before the final "</body></html>\n" of the page.
  EXPECT_THAT(page->body, EndsWith("</script></body></html>\n"));
  EXPECT_EQ(page->body.find(kScript), page->body.rfind(kScript));
  // Never on disk.
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), kPage);
}

TEST_F(PreviewServerTest, AnEventTellsEachRun) {
  // A second client, whose stream stays open while this one announces.
  std::promise<void> first_seen;
  std::string received;
  // The callback runs on another thread; received is read here only after the future is ready.
  std::future<httplib::Result> stream = std::async(std::launch::async, [&] {
    httplib::Client events("127.0.0.1", server_.port());
    events.set_read_timeout(std::chrono::seconds(10));
    bool first = true;
    return events.Get(kEventsPath, [&](const char* data, std::size_t length) {
      received.append(data, length);
      // The first event reports the current run as the stream opens. Announcing only after it has
      // arrived ensures the announcement cannot come before the stream is connected.
      if (first && received.find("\n\n") != std::string::npos) {
        first = false;
        first_seen.set_value();
      }
      // Ends the stream once the announced run has come.
      return received.find("data: 1\n\n") == std::string::npos;
    });
  });
  ASSERT_EQ(first_seen.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  server_.AnnounceRun();
  ASSERT_EQ(stream.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The run count starts at 0, and one AnnounceRun raises it to 1.
  EXPECT_EQ(received, "data: 0\n\ndata: 1\n\n");
  // A page served now expects that run.
  httplib::Result page = Get("/index_fr.htm");
  ASSERT_TRUE(page);
  // A page served after the announcement compares against the new run, so the event it receives on
  // connecting does not reload it at once.
  EXPECT_THAT(page->body, HasSubstr("e.data!==\"1\""));
}

TEST_F(PreviewServerTest, BeforeTheFirstSiteEveryRequestWaits) {
  // Started without SetSite, so there is no site to serve.
  PreviewServer fresh;
  ASSERT_EQ(fresh.Start({"127.0.0.1", 0}), "");
  httplib::Client client("127.0.0.1", fresh.port());
  httplib::Result result = client.Get("/index_fr.htm");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 503);
  // Even the 503 page carries the script, so a page opened before the first run reloads when that
  // run ends.
  EXPECT_THAT(result->body, HasSubstr(kScript));
}

TEST_F(PreviewServerTest, APortInUseIsRefusedClearly) {
  PreviewServer second;
  const std::string port = std::to_string(server_.port());
  // The message gives the host, the port and the system's error text.
  EXPECT_EQ(second.Start({"127.0.0.1", server_.port()}),
            "impossible d'écouter sur 127.0.0.1:" + port + " : Address already in use");
}

}  // namespace
}  // namespace morvane
