#include "main/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/messages.h"
#include "main/command_line.h"

namespace vrim {
namespace {

// Symbolic links followed before giving up, as the system does (ELOOP).
constexpr int kMaxLinks = 40;
// The signals that stop the run and must not leave the temporary file behind.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr int kSlots = 3;

// One output while it is written. The temporary file's name is read by the signal handlers,
// so a plain array written only while the stop signals are blocked (empty: none).
struct PendingOutput {
  char temp[PATH_MAX + 16];
  std::string target;     // the directory entry the temporary file is renamed to
  FILE* spill = nullptr;  // an unnamed temporary file copied to target at the commit
  bool written = false;   // closed without error, waiting for the commit
};
PendingOutput g_pending[kSlots];
std::terminate_handler g_previous_terminate = nullptr;

PendingOutput& Pending(OutputSlot slot) {
  return g_pending[static_cast<int>(slot)];
}

void RemoveTemporary() {
  for (PendingOutput& p : g_pending)
    if (p.temp[0] != '\0') unlink(p.temp);
}

extern "C" void OnStopSignal(int sig) {
  RemoveTemporary();
  // SA_RESETHAND restored the default action and the signal stays blocked until this
  // handler returns: the process then ends by it, with its usual status.
  raise(sig);
}

[[noreturn]] void OnTerminate() {
  RemoveTemporary();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// The stop signals remove the temporary file before the process ends by them;
// a signal the run was started with ignored (nohup, background jobs) stays ignored.
void InstallStopHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
}

// Blocks the stop signals while the temporary file's name changes hands.
struct StopSignalsBlocked {
  sigset_t old;
  StopSignalsBlocked() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int sig : kStopSignals) sigaddset(&stop, sig);
    sigprocmask(SIG_BLOCK, &stop, &old);
  }
  ~StopSignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

std::string DirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// When path is a symbolic link, the path it points to (a relative target taken from the
// link's directory).
bool NextLink(const std::string& path, std::string& next) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlink(path.c_str(), target.data(), target.size());
  if (n <= 0) return false;
  target.resize(static_cast<size_t>(n));
  if (target[0] == '/' || path.find('/') == std::string::npos)
    next = target;
  else
    next = DirOf(path) + "/" + target;
  return true;
}

// The entry that writing to path ends up at: its symbolic links followed.
std::string FollowLinks(std::string path) {
  std::string next;
  for (int hop = 0; hop < kMaxLinks && NextLink(path, next); ++hop) path = next;
  return path;
}

// A directory entry: the directory's identity and the name in it.
struct EntryKey {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool operator==(const EntryKey&) const = default;
};

bool KeyOf(const std::string& path, EntryKey& key) {
  struct stat st;
  if (stat(DirOf(path).c_str(), &st) != 0) return false;
  key = {st.st_dev, st.st_ino, BaseOf(path)};
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Opens a temporary file beside target for slot p; null when the directory does not allow
// it (nothing is left behind then).
FILE* OpenTemporary(PendingOutput& p, const std::string& target, mode_t mode) {
  std::string base = BaseOf(target);
  if (base.size() > 200) base = "vrim";  // room for the suffix within NAME_MAX
  const std::string pattern = DirOf(target) + "/." + base + ".XXXXXX";
  if (pattern.size() >= sizeof p.temp) return nullptr;
  int fd = -1;
  {
    StopSignalsBlocked blocked;
    std::memcpy(p.temp, pattern.c_str(), pattern.size() + 1);
    fd = mkstemp(p.temp);
    if (fd < 0) {
      p.temp[0] = '\0';
      return nullptr;
    }
    p.target = target;
    SetExitCleanup(RemoveTemporary);
    InstallStopHandlers();
  }
  // mkstemp makes the file private; it gets the mode a newly created output would get, or
  // the mode of the file it replaces.
  fchmod(fd, mode);
  if (FILE* out = fdopen(fd, "w")) return out;
  close(fd);
  StopSignalsBlocked blocked;
  unlink(p.temp);
  p.temp[0] = '\0';
  return nullptr;
}

// Copies what was written to the unnamed temporary file into target, in place.
bool CopyIntoPlace(FILE* spill, const std::string& target) {
  if (std::fflush(spill) != 0 || std::fseek(spill, 0, SEEK_SET) != 0) return false;
  FILE* out = std::fopen(target.c_str(), "w");
  if (out == nullptr) return false;
  char buf[1 << 16];
  size_t got = 0;
  bool failed = false;
  while (!failed && (got = std::fread(buf, 1, sizeof buf, spill)) > 0)
    failed = std::fwrite(buf, 1, got, out) != got;
  failed = failed || std::ferror(spill) != 0 || std::ferror(out) != 0;
  const int err = errno;
  failed = std::fclose(out) != 0 || failed;
  if (failed && errno == 0) errno = err;
  return !failed;
}

}  // namespace

const std::string* CollidingInput(const std::string& name, const std::string* inputs, int n) {
  if (name == "-") return nullptr;
  struct stat out_st;
  const bool out_exists = stat(name.c_str(), &out_st) == 0;
  EntryKey out_key;
  const bool out_keyed = KeyOf(FollowLinks(name), out_key);
  for (int i = 0; i < n; ++i) {
    const std::string& in = inputs[i];
    struct stat in_st;
    const bool piped = in == "-";
    if ((piped ? fstat(STDIN_FILENO, &in_st) : stat(in.c_str(), &in_st)) != 0 ||
        !S_ISREG(in_st.st_mode))
      continue;
    if (out_exists && out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return &in;
    // The file behind standard input has no name whose entry a rename could replace.
    if (piped || !out_keyed) continue;
    std::string path = in;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
      EntryKey key;
      if (KeyOf(path, key) && key == out_key) return &in;
      std::string next;
      if (!NextLink(path, next)) break;
      path = next;
    }
  }
  return nullptr;
}

bool SameDestination(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (a == "-" || b == "-") {
    if (a == b) return true;
    // A pipe is shared too: the second output would follow the first in one stream.
    const std::string& named = a == "-" ? b : a;
    return fstat(STDOUT_FILENO, &sa) == 0 &&
           (S_ISREG(sa.st_mode) || S_ISFIFO(sa.st_mode) || S_ISSOCK(sa.st_mode)) &&
           stat(named.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  const bool a_exists = stat(a.c_str(), &sa) == 0;
  if (a_exists && !S_ISREG(sa.st_mode)) return false;
  if (a_exists && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  EntryKey ka, kb;
  return KeyOf(FollowLinks(a), ka) && KeyOf(FollowLinks(b), kb) && ka == kb;
}

bool OutputCreatable(const std::string& name) {
  if (name == "-") return true;
  if (name.empty() || name.back() == '/') return false;
  struct stat st;
  if (stat(name.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && access(name.c_str(), W_OK) == 0;
  if (errno != ENOENT) return false;
  return access(DirOf(FollowLinks(name)).c_str(), W_OK | X_OK) == 0;
}

FILE* OpenOutputFile(OutputSlot slot, const std::string& name) {
  if (name == "-") return stdout;
  PendingOutput& p = Pending(slot);
  struct stat st;
  // A device or pipe, whatever links lead to it, is never replaced.
  if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::fopen(name.c_str(), "w");
  const std::string target = FollowLinks(name);
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return std::fopen(name.c_str(), "w");
  const mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
  if (FILE* out = OpenTemporary(p, target, mode)) return out;
  // No new entry beside the output: the old file is only truncated at the commit.
  p.spill = std::tmpfile();
  if (p.spill == nullptr) return std::fopen(name.c_str(), "w");
  p.target = name;
  return p.spill;
}

bool CloseOutputFile(OutputSlot slot, FILE* out) {
  errno = 0;
  bool failed = std::fflush(out) != 0 || std::ferror(out) != 0;
  int err = errno;
  PendingOutput& p = Pending(slot);
  if (out != stdout && out != p.spill) {
    failed = std::fclose(out) != 0 || failed;
    if (err == 0) err = errno;
  }
  p.written = !failed;
  errno = err;
  return !failed;
}

void OpenResultFile(Options& opt) {
  const std::string& name = opt.gv_output_request;
  opt.gp_output = OpenOutputFile(OutputSlot::kResults, name);
  if (opt.gp_output == stdout) opt.gp_output = nullptr;
  if (name != "-" && opt.gp_output == nullptr)
    UsageError(opt, "Can't create output file \"", name.c_str(), "\"");
}

namespace {

// What the commit did to one output, so that a later failure can take it back.
enum class Step {
  kNone,
  kExchanged,  // the temporary and the old file swapped names: the old one is kept aside
  kCreated,    // the temporary became a new file
  kReplaced,   // renamed over the old file where names cannot be swapped: no way back
  kCopied,     // copied into place; the old contents are in saved when they could be read
};

struct CommitStep {
  Step step = Step::kNone;
  FILE* saved = nullptr;  // the old contents of a file copied into place
};

// The temporary file of p takes the target's name. Where the file system can swap the two
// names at once, the old file then has the temporary's name, to be put back or removed.
int RenameIntoPlace(PendingOutput& p, CommitStep& c) {
  if (renameat2(AT_FDCWD, p.temp, AT_FDCWD, p.target.c_str(), RENAME_EXCHANGE) == 0) {
    c.step = Step::kExchanged;
    return 0;
  }
  const int why = errno;
  if (why != ENOENT && why != EINVAL && why != ENOSYS && why != EOPNOTSUPP) return why;
  // No old file (ENOENT), or a file system that cannot swap names: a plain rename.
  if (std::rename(p.temp, p.target.c_str()) != 0) return errno;
  c.step = why == ENOENT ? Step::kCreated : Step::kReplaced;
  p.temp[0] = '\0';
  return 0;
}

// The old contents of a file about to be copied over, in an unnamed temporary file (null
// when the file cannot be read or the copy made: the copy then cannot be taken back).
FILE* SaveContents(const std::string& target) {
  FILE* in = std::fopen(target.c_str(), "r");
  if (in == nullptr) return nullptr;
  FILE* saved = std::tmpfile();
  char buf[1 << 16];
  size_t got = 0;
  bool failed = saved == nullptr;
  while (!failed && (got = std::fread(buf, 1, sizeof buf, in)) > 0)
    failed = std::fwrite(buf, 1, got, saved) != got;
  failed = failed || std::ferror(in) != 0;
  std::fclose(in);
  if (failed && saved) {
    std::fclose(saved);
    saved = nullptr;
  }
  return saved;
}

// Takes back what the commit did to p, as far as it can.
void TakeBack(PendingOutput& p, CommitStep& c) {
  switch (c.step) {
    case Step::kExchanged:
      // The old file gets its name back; the new one is the temporary again.
      renameat2(AT_FDCWD, p.temp, AT_FDCWD, p.target.c_str(), RENAME_EXCHANGE);
      break;
    case Step::kCreated:
      unlink(p.target.c_str());
      break;
    case Step::kCopied:
      if (c.saved) CopyIntoPlace(c.saved, p.target);
      break;
    case Step::kNone:
    case Step::kReplaced:
      break;
  }
  c.step = Step::kNone;
}

}  // namespace

bool CommitOutputFiles(OutputSlot& failed) {
  int err = 0;
  StopSignalsBlocked blocked;
  CommitStep steps[kSlots];
  int order[kSlots];
  int n = 0;
  // The renames first, the copies into place last: a rename can be taken back at once, a
  // copy only by copying the old contents back.
  for (int i = 0; i < kSlots; ++i)
    if (g_pending[i].temp[0] != '\0') order[n++] = i;
  for (int i = 0; i < kSlots; ++i)
    if (g_pending[i].temp[0] == '\0' && g_pending[i].spill != nullptr) order[n++] = i;
  int done = 0;
  for (; done < n && err == 0; ++done) {
    const int i = order[done];
    PendingOutput& p = g_pending[i];
    failed = static_cast<OutputSlot>(i);
    if (p.temp[0] != '\0') {
      err = RenameIntoPlace(p, steps[i]);
    } else {
      steps[i].saved = SaveContents(p.target);
      errno = 0;
      if (!CopyIntoPlace(p.spill, p.target)) err = errno != 0 ? errno : EIO;
      steps[i].step = Step::kCopied;
    }
  }
  // On a failure every output goes back to what it was (the failed one included: a copy cut
  // short); otherwise the old files kept aside go.
  for (int k = done - 1; k >= 0; --k) {
    const int i = order[k];
    PendingOutput& p = g_pending[i];
    CommitStep& c = steps[i];
    if (err != 0) {
      TakeBack(p, c);
    } else if (c.step == Step::kExchanged) {
      unlink(p.temp);
      p.temp[0] = '\0';
    }
    if (c.saved) std::fclose(c.saved);
    if (p.spill != nullptr && p.temp[0] == '\0') {
      std::fclose(p.spill);
      p.spill = nullptr;
    }
  }
  errno = err;
  return err == 0;
}

}  // namespace vrim
