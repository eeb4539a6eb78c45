#ifndef MORVANE_PREVIEW_TEST_PROCESS_H_
#define MORVANE_PREVIEW_TEST_PROCESS_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace morvane::testing {

// A program run by a test, whose standard output and error are read while
// it runs. Waits have a deadline, so a program that never prints what a
// test waits for fails the test instead of hanging it.
class TestProcess {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kPatience{30};

  // Starts `argv` in `dir`, with the environment of the tests and `env` on
  // top of it; standard input is /dev/null.
  TestProcess(const std::vector<std::string>& argv, const std::string& dir,
              const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equal = text.find('=');
      if (equal != std::string::npos) all[text.substr(0, equal)] = text.substr(equal + 1);
    }
    for (const auto& [name, value] : env) all[name] = value;
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : all) env_texts.push_back(name + "=" + value);
    std::vector<char*> env_pointers;
    for (std::string& text : env_texts) env_pointers.push_back(text.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (std::string& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(null, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }

  ~TestProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // The complete lines of standard output read so far.
  std::vector<std::string> OutLines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out_.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out_.substr(start, end - start));
    }
    return lines;
  }

  // Reads the program's output until `done` holds or the patience runs out,
  // looking at `done` at least every few milliseconds. Returns whether it
  // holds.
  bool WaitUntil(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      if (!ReadSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(10)))) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 10);  // nothing more to read: only `done` can change
      }
    }
    return true;
  }

  void Signal(int number) { ::kill(pid_, number); }
  pid_t pid() const { return pid_; }

  // Waits for the program's end, reading what it still writes; returns its
  // exit status, or 128 + the signal that ended it, or -1 after the patience.
  int Finish() {
    const Clock::time_point deadline = Clock::now() + kPatience;
    while ((out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < deadline) ReadSome(deadline);
    while (!status_ && Clock::now() < deadline) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      } else {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 10);
      }
    }
    return status_ ? *status_ : -1;
  }

 private:
  // Reads what is there, waiting until `deadline` for something. False when
  // nothing more can come.
  bool ReadSome(Clock::time_point deadline) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(left, 0))) <= 0) {
      return Clock::now() < deadline;
    }
    Drain(fds[0], out_fd_, out_);
    Drain(fds[1], err_fd_, err_);
    return true;
  }

  static void Drain(const pollfd& polled, int& fd, std::string& into) {
    if (fd < 0 || polled.revents == 0) return;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else {
      ::close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

}  // namespace morvane::testing

#endif  // MORVANE_PREVIEW_TEST_PROCESS_H_
