#include "main/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "base/messages.h"

namespace vrim {

namespace {

std::terminate_handler g_default_terminate = nullptr;

// An allocation that throws where nothing catches it (a container growing) gives the
// allocation message with the run's stage, as the checked allocations do, instead of an
// abort with no word.
[[noreturn]] void OnUncaught() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      AllocationError("memory", "operator new()");
    } catch (...) {
    }
  }
  if (g_default_terminate) g_default_terminate();
  std::abort();
}

}  // namespace

void SetUpProcess() {
  const int modes[3] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, the lower ones being open by now.
    const int opened = open("/dev/null", modes[fd]);
    if (opened != fd && opened >= 0) close(opened);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  g_default_terminate = std::set_terminate(OnUncaught);
}

void EndByClosedPipe() {
  std::fflush(stderr);
  RunExitCleanup();
  // Default action and unblocking both come before raise, or the signal would be ignored or stay
  // pending and _Exit would set the status.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  raise(SIGPIPE);
  std::_Exit(kErrorExit);
}

}  // namespace vrim
