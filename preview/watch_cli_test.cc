// morvane-cli --watch and --serve, run as separate processes on sites in
// temporary directories. Every wait is for something the program prints,
// with a deadline.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <httplib.h>

#include "preview/test_process.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::TempDir;
using testing::TestProcess;
namespace fs = std::filesystem;

// Every log line starts with a bracketed time. Start sets TZ=UTC and LC_ALL=C for the program.
constexpr char kTime[] = "^\\[[0-9]{2}:[0-9]{2}:[0-9]{2}\\] ";

class WatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target lies inside the tree, so every file a run writes (pages,
    // copies, map files, information file) lands in the watched tree.
    tmp_.Write("site/site.mvf", Project(""));
    // The page pulls in MENU, which the project's INC line maps to a file outside the site tree.
    tmp_.Write("site/index_xx.htm", "<p>Accueil</p>\r\n$$INC:MENU$$\r\n");
    tmp_.Write("site/style.css", "body {}\n");
    tmp_.Write("common/menu.inc", "<ul>menu 1</ul>\r\n");
    fs::create_directories(tmp_ / "site/out");
  }

  // Project lines end in CRLF; `more` appends lines after the seventh, such as a bad MAP or an
  // extra SKP. Because the include lies outside the tree, the watch must also follow files the run
  // reads from elsewhere.
  static std::string Project(const std::string& more) {
    return "CIB    out\r\nINF    journal.txt\r\nLAN    fr:_fr\r\nTRT    .htm\r\nSKP    .inc\r\n"
           "SKP    .mvf\r\nINC    MENU=../common/menu.inc\r\n" +
           more;
  }

  std::unique_ptr<TestProcess> Start(std::vector<std::string> args) {
    // MORVANE_CLI_PATH comes from the build and names the program under test.
    args.insert(args.begin(), MORVANE_CLI_PATH);
    // Runs in tmp_, so relative project paths such as site/site.mvf resolve there.
    return std::make_unique<TestProcess>(
        args, tmp_.path(), std::map<std::string, std::string>{{"TZ", "UTC"}, {"LC_ALL", "C"}});
  }

  // The lines of standard output that contain `text`.
  static std::vector<std::string> Lines(const TestProcess& cli, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : cli.OutLines()) {
      // Plain substring match over complete lines only; a line still being written is not seen.
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  static std::vector<std::string> Summaries(const TestProcess& cli) {
    // Every run, whether it succeeded or failed, ends with one summary line, so counting these
    // counts the finished runs.
    return Lines(cli, "] Génération ");
  }
  static std::vector<std::string> Changes(const TestProcess& cli) { return Lines(cli, "] Modifi"); }

  // Waits until the program has told the end of its `count`th run.
  static bool WaitForRuns(TestProcess& cli, std::size_t count) {
    // Waits for at least `count`; the tests then check exact counts.
    return cli.WaitUntil([&] { return Summaries(cli).size() >= count; });
  }

  TempDir tmp_;
};

TEST_F(WatchCliTest, EachSavedSourceStartsOneRunAndCtrlCEndsWith130) {
  std::unique_ptr<TestProcess> cli = Start({"--watch", "site/site.mvf"});
  ASSERT_TRUE(WaitForRuns(*cli, 1)) << cli->err();
  // The first run writes the single page and copies style.css.
  EXPECT_THAT(Summaries(*cli)[0],
              ContainsRegex(std::string(kTime) +
                            "Génération terminée en [0-9]+ ms ; pages écrites : 1, inchangées : "
                            "0 ; fichiers copiés : 1\\.$"));
  // The full log comes before the summary.
  EXPECT_THAT(cli->out(), HasSubstr("<TRT> " + tmp_ / "site/index_xx.htm\n"));

  struct Step {
    std::string file;
    std::string bytes;
    std::string page;  // what the page holds after the run
  };
  // Each step saves one file and expects exactly one more run, whose change line names that file,
  // and the page bytes given.
  const Step steps[] = {
      {"site/index_xx.htm", "<p>Bienvenue</p>\r\n$$INC:MENU$$\r\n",
       "<p>Bienvenue</p>\r\n<ul>menu 1</ul>\r\n\r\n"},
      // An include outside the tree.
      {"common/menu.inc", "<ul>menu 2</ul>\r\n", "<p>Bienvenue</p>\r\n<ul>menu 2</ul>\r\n\r\n"},
      {"site/site.mvf", Project("SKP    .css\r\n"), "<p>Bienvenue</p>\r\n<ul>menu 2</ul>\r\n\r\n"},
      // Nothing the runs wrote has started a run in between: this one is
      // the next one, started by this file alone.
      {"site/sentinel.txt", "x", "<p>Bienvenue</p>\r\n<ul>menu 2</ul>\r\n\r\n"},
  };
  std::size_t runs = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    tmp_.Write(step.file, step.bytes);
    ASSERT_TRUE(WaitForRuns(*cli, ++runs)) << cli->err();
    // Always one less than the runs, since the first run has no change line. A run started by the
    // program's own writes into out/ would break this equality.
    ASSERT_EQ(Changes(*cli).size(), runs - 1);
    EXPECT_THAT(Changes(*cli).back(),
                ContainsRegex(std::string(kTime) + "Modifié : " + tmp_ / step.file + "$"));
    EXPECT_EQ(tmp_.Read("site/out/site/index_fr.htm"), step.page);
  }
  // The last step leaves the page's bytes unchanged, so it counts as unchanged rather than
  // written.
  EXPECT_THAT(Summaries(*cli).back(), HasSubstr("pages écrites : 0, inchangées : 1"));

  cli->Signal(SIGINT);
  // 130 is 128 plus SIGINT's number 2, whether the program exits with it or dies of the signal.
  EXPECT_EQ(cli->Finish(), 130);
  EXPECT_EQ(Summaries(*cli).size(), runs);
  EXPECT_EQ(cli->err(), "");
}

TEST_F(WatchCliTest, AFailingRunKeepsTheWatch) {
  // "deux" is not an integer. It is the eighth line of the project, after the seven that Project
  // always writes, hence "ligne 8" below.
  tmp_.Write("site/site.mvf", Project("MAP    deux\r\n"));
  std::unique_ptr<TestProcess> cli = Start({"--quiet", "--watch", "site/site.mvf"});
  ASSERT_TRUE(WaitForRuns(*cli, 1));
  EXPECT_THAT(Summaries(*cli)[0],
              ContainsRegex(std::string(kTime) +
                            "Génération arrêtée par une erreur en [0-9]+ ms ; pages écrites : 0, "
                            "inchangées : 0 ; fichiers copiés : 0 ; erreur : 'deux' n'est pas une "
                            "valeur entière correcte\\.$"));
  // The error is reported twice: at the end of the summary line and, with file and line, on
  // standard error.
  EXPECT_EQ(cli->err(), "morvane-cli: erreur dans " + tmp_ / "site/site.mvf" +
                            ", ligne 8 :\n'deux' n'est pas une valeur enti\xC3\xA8re correcte.\n");
  // Fixing the project starts the next run without restarting the program.
  tmp_.Write("site/site.mvf", Project(""));
  ASSERT_TRUE(WaitForRuns(*cli, 2));
  EXPECT_THAT(Summaries(*cli)[1], HasSubstr("Génération terminée"));
  EXPECT_EQ(tmp_.Read("site/out/site/index_fr.htm"), "<p>Accueil</p>\r\n<ul>menu 1</ul>\r\n\r\n");
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Finish(), 130);
  // --quiet leaves the summaries alone on standard output.
  EXPECT_EQ(cli->OutLines(), Summaries(*cli));
}

// True once the process `pid` is stopped (SIGSTOP).
bool IsStopped(pid_t pid) {
  // The process state is the field after the command name. The name is in parentheses and may
  // itself contain ')', hence rfind; 'T' means stopped.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
}

TEST_F(WatchCliTest, ABurstOfSavesStartsOneRun) {
  std::unique_ptr<TestProcess> cli = Start({"--watch", "site/site.mvf"});
  ASSERT_TRUE(WaitForRuns(*cli, 1)) << cli->err();
  // The program is held still while the burst is saved, so however slowly
  // the saves come, all of them are waiting when it looks.
  cli->Signal(SIGSTOP);
  // kill returns before the stop takes effect, so the state is polled until the process is seen
  // stopped.
  ASSERT_TRUE(cli->WaitUntil([&] { return IsStopped(cli->pid()); }));
  for (int i = 0; i < 5; ++i) {
    tmp_.Write("site/index_xx.htm", "<p>" + std::to_string(i) + "</p>\r\n");
  }
  tmp_.Write("site/style.css", "body { margin: 0; }\n");
  tmp_.Write("site/b_xx.htm", "<p>b</p>\r\n");
  tmp_.Write("common/menu.inc", "<ul>menu 2</ul>\r\n");
  cli->Signal(SIGCONT);
  ASSERT_TRUE(WaitForRuns(*cli, 2)) << cli->err();
  // One change line covers the whole burst. The five saves of index_xx.htm count as one path,
  // three paths are named, and "et 1 autre" stands for style.css.
  EXPECT_THAT(Changes(*cli),
              ElementsAre(ContainsRegex("Modifiés : " + tmp_ / "common/menu.inc" + ", " +
                                        tmp_ / "site/b_xx.htm" + ", " + tmp_ / "site/index_xx.htm" +
                                        " et 1 autre$")));
  // A later save starts exactly one run of its own, which shows that nothing from the burst was
  // left pending.
  tmp_.Write("site/sentinel.txt", "x");
  ASSERT_TRUE(WaitForRuns(*cli, 3)) << cli->err();
  EXPECT_THAT(Changes(*cli).back(), EndsWith("Modifié : " + tmp_ / "site/sentinel.txt"));
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Finish(), 130);
  EXPECT_EQ(Summaries(*cli).size(), 3u);
}

TEST_F(WatchCliTest, ANewDirectoryAndAFileInItAreSeen) {
  std::unique_ptr<TestProcess> cli = Start({"--watch", "site/site.mvf"});
  ASSERT_TRUE(WaitForRuns(*cli, 1)) << cli->err();
  // Creating a directory counts as a change by itself. The file then written inside it must also
  // be seen, so the new directory has joined the watch.
  fs::create_directories(tmp_ / "site/news");
  ASSERT_TRUE(WaitForRuns(*cli, 2)) << cli->err();
  EXPECT_THAT(Changes(*cli).back(), EndsWith("Modifié : " + tmp_ / "site/news"));
  tmp_.Write("site/news/a_xx.htm", "<p>nouvelle</p>\r\n");
  ASSERT_TRUE(WaitForRuns(*cli, 3)) << cli->err();
  EXPECT_THAT(Changes(*cli).back(), EndsWith("Modifié : " + tmp_ / "site/news/a_xx.htm"));
  // The page name's _xx becomes _fr, per the project's LAN line, in the output tree.
  EXPECT_EQ(tmp_.Read("site/out/site/news/a_fr.htm"), "<p>nouvelle</p>\r\n");
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Finish(), 130);
}

TEST_F(WatchCliTest, ServesTheSiteAndAnnouncesEachRun) {
  // Port 0: the program prints the URL with the port it was given as its first line.
  std::unique_ptr<TestProcess> cli = Start({"--quiet", "--serve", "127.0.0.1:0", "site/site.mvf"});
  ASSERT_TRUE(WaitForRuns(*cli, 1)) << cli->err();
  const std::vector<std::string> lines = cli->OutLines();
  const std::string prefix = "Aperçu du site : http://127.0.0.1:";
  ASSERT_THAT(lines[0], ::testing::StartsWith(prefix));
  // stoi stops at the "/" that follows the digits.
  const int port = std::stoi(lines[0].substr(prefix.size()));

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::seconds(10));
  httplib::Result root = client.Get("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 302);
  EXPECT_EQ(root->get_header_value("Location"), "/index_fr.htm");
  httplib::Result page = client.Get("/index_fr.htm");
  ASSERT_TRUE(page);
  EXPECT_THAT(page->body, HasSubstr("<ul>menu 1</ul>"));

  // The event stream tells the first run, then the one a change starts.
  std::promise<void> first_seen;
  std::string received;
  std::future<httplib::Result> stream = std::async(std::launch::async, [&] {
    httplib::Client events("127.0.0.1", port);
    events.set_read_timeout(std::chrono::seconds(30));
    bool first = true;
    return events.Get("/.morvane/events", [&](const char* data, std::size_t length) {
      received.append(data, length);
      // On this stream the first event is run 1, already announced after the initial run. The
      // equality check makes sure it arrives alone, before the change is saved.
      if (first && received == "data: 1\n\n") {
        first = false;
        first_seen.set_value();
      }
      // Returning false ends the stream once run 2 has been announced.
      return received.find("data: 2\n\n") == std::string::npos;
    });
  });
  ASSERT_EQ(first_seen.get_future().wait_for(TestProcess::kPatience), std::future_status::ready);
  // The include outside the tree is saved, which starts run 2.
  tmp_.Write("common/menu.inc", "<ul>menu 2</ul>\r\n");
  ASSERT_EQ(stream.wait_for(TestProcess::kPatience), std::future_status::ready);
  EXPECT_EQ(received, "data: 1\n\ndata: 2\n\n");
  httplib::Result rebuilt = client.Get("/index_fr.htm");
  ASSERT_TRUE(rebuilt);
  EXPECT_THAT(rebuilt->body, HasSubstr("<ul>menu 2</ul>"));
  cli->Signal(SIGINT);
  EXPECT_EQ(cli->Finish(), 130);
}

TEST_F(WatchCliTest, APortInUseEndsWithAClearError) {
  // A loopback socket bound to port 0; getsockname learns the port and listen keeps it taken.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  std::unique_ptr<TestProcess> cli = Start({"--serve", port, "site/site.mvf"});
  // Exit status 1 and nothing on standard output: the listening error comes before any run.
  EXPECT_EQ(cli->Finish(), 1);
  EXPECT_EQ(cli->err(), "morvane-cli: impossible d'écouter sur 127.0.0.1:" + port +
                            " : Address already in use\n");
  EXPECT_EQ(cli->out(), "");  // no run was made
  ::close(taken);
}

TEST_F(WatchCliTest, HelpAndUsageErrors) {
  std::unique_ptr<TestProcess> help = Start({"--help"});
  EXPECT_EQ(help->Finish(), 0);
  EXPECT_THAT(help->out(),
              HasSubstr("\n        morvane-cli [--quiet] --watch|--serve [[ADRESSE:]PORT] "
                        "[--] PROJET.mvf\n"));
  EXPECT_THAT(help->out(), HasSubstr("\n  -w, --watch "));
  EXPECT_THAT(help->out(), HasSubstr("\n  --serve [[ADRESSE:]PORT]\n"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // 70000 is beyond 65535, so it is rejected like text. Every usage error exits with 2.
  const Case cases[] = {
      {{"--serve=abc", "site/site.mvf"}, "morvane-cli: adresse incorrecte pour --serve : abc\n"},
      {{"--serve=70000", "site/site.mvf"},
       "morvane-cli: adresse incorrecte pour --serve : 70000\n"},
      {{"--watch"}, "morvane-cli: aucun fichier projet indiqué\n"},
      {{"--serve", "8081"}, "morvane-cli: aucun fichier projet indiqué\n"},
      {{"--watch", "--prune", "site/site.mvf"},
       "morvane-cli: --watch et --serve ne vont ni avec --check ni avec --prune\n"},
      {{"--check", "--serve", "site/site.mvf"},
       "morvane-cli: --watch et --serve ne vont ni avec --check ni avec --prune\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::unique_ptr<TestProcess> cli = Start(c.args);
    EXPECT_EQ(cli->Finish(), 2);
    EXPECT_THAT(cli->err(), ::testing::StartsWith(c.message));
  }
}

// The project's directory must exist to be watched; the message names that directory and the
// program exits with 1.
TEST_F(WatchCliTest, AMissingSourceTreeCannotBeWatched) {
  std::unique_ptr<TestProcess> cli = Start({"--watch", "nowhere/site.mvf"});
  EXPECT_EQ(cli->Finish(), 1);
  EXPECT_EQ(cli->err(), "morvane-cli: impossible de surveiller " + tmp_ / "nowhere" +
                            " : No such file or directory\n");
}

}  // namespace
}  // namespace morvane
