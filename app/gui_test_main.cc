// Runs the QtTest classes of the windows. Each *_gui_test.cc registers its
// classes with RegisterGuiTest. "gui_tests CLASS [qtest options]" runs one
// class; without a class name every class runs.

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvane::gui::testing {

using GuiTestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, GuiTestFactory>& GuiTests() {
  static std::map<std::string, GuiTestFactory> tests;
  return tests;
}

bool RegisterGuiTest(const char* name, GuiTestFactory factory) {
  GuiTests().emplace(name, std::move(factory));
  return true;
}

}  // namespace morvane::gui::testing

int main(int argc, char* argv[]) {
  using morvane::gui::testing::GuiTests;
  // No window reaches a screen unless the caller chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Dates in the information file depend on these; pin them for every test.
  qputenv("TZ", "UTC");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("SOURCE_DATE_EPOCH", "1700000000");
  tzset();
  // The program's settings (recent projects, last folder) go to a folder of
  // the tests' own, never to the user's.
  QTemporaryDir config_home;
  if (!config_home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());
  QApplication application(argc, argv);

  std::vector<char*> qtest_args = {argv[0]};
  std::vector<std::string> selected;
  int first_option = 1;
  if (argc > 1 && GuiTests().count(argv[1]) != 0) {
    selected.push_back(argv[1]);
    first_option = 2;
  } else {
    for (const auto& [name, factory] : GuiTests()) selected.push_back(name);
  }
  for (int i = first_option; i < argc; ++i) qtest_args.push_back(argv[i]);

  int failed = 0;
  for (const std::string& name : selected) {
    std::unique_ptr<QObject> test = GuiTests().at(name)();
    failed += QTest::qExec(test.get(), static_cast<int>(qtest_args.size()), qtest_args.data());
  }
  return failed == 0 ? 0 : 1;
}
