// Why xdg-open through a double fork, and not GIO's g_app_info_launch_default_for_uri: this
// file belongs to the platform-free core, which links no GLib, and a failure to start then
// reads like every other system failure ("No such file or directory (os error 2)" when there
// is no xdg-open). The one thing given up is that "no handler for this kind of address" is
// found by xdg-open after it has started (its exit status 3) and is not reported; the page
// only logs open_url failures anyway.
//
// The opener is started through a short-lived middle process that exits at once, so the
// opener is adopted by init and never lingers as our zombie, and we never wait for it. A
// close-on-exec pipe carries a failed exec's errno back; it closes without a word the moment
// the exec succeeds, which is the moment we answer.
#include "core/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "core/os_error.h"

extern char** environ;

namespace tessera {
namespace {

constexpr const char* kOpener = "xdg-open";

// Finds the opener the way execvp would, before forking: after a fork in a program with many
// threads only async-signal-safe calls are allowed, and a PATH walk is not one.
std::optional<std::string> find_on_path(std::string_view name, int& error) {
  const char* env = std::getenv("PATH");
  std::string_view path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  error = ENOENT;
  for (;;) {
    const auto colon = path.find(':');
    std::string dir(path.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      error = EACCES;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

[[noreturn]] void report_and_exit(int fd, int error, int status) {
  (void)!::write(fd, &error, sizeof error);
  ::_exit(status);
}

// In the opener's process, before exec: its own session (a Ctrl+C meant for us does not reach
// the browser), default signal handling, and none of our descriptors.
void prepare_child() {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

}  // namespace

std::optional<std::string> open_with_default_handler(const std::string& url) {
  int error = 0;
  const auto program = find_on_path(kOpener, error);
  if (!program) return os_error_text(error);
  if (url.find('\0') != std::string::npos) return os_error_text(EINVAL);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return os_error_text(errno);
  char* argv[] = {const_cast<char*>(kOpener), const_cast<char*>(url.c_str()), nullptr};

  const pid_t middle = ::fork();
  if (middle < 0) {
    error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return os_error_text(error);
  }
  if (middle == 0) {
    ::close(pipe_fds[0]);
    const pid_t opener = ::fork();
    if (opener < 0) report_and_exit(pipe_fds[1], errno, 1);
    if (opener == 0) {
      prepare_child();
      ::execve(program->c_str(), argv, environ);
      report_and_exit(pipe_fds[1], errno, 127);
    }
    ::_exit(0);
  }

  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int child_error = 0;
  ssize_t n;
  do n = ::read(pipe_fds[0], &child_error, sizeof child_error);
  while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (n == static_cast<ssize_t>(sizeof child_error)) return os_error_text(child_error);
  return std::nullopt;
}

}  // namespace tessera
