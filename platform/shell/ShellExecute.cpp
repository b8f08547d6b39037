// ShellExecuteA over xdg-open.

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/NativeNames.h"
#include "platform/shell/ShellApi.h"

// Opens a document, folder or URL by checking the request, turning it into one native target and
// handing that to an external opener started in the background. Failed checks return early through
// a helper that pairs the result code with the last error. A mutex-guarded recorder, shared by the
// whole process, can take the call just before the opener is looked up, so recorded calls have
// passed the same argument checks as real ones.
extern char** environ;

namespace {

constexpr std::size_t kLogLimit = 64;
constexpr int kStarted = 42; // any result above 32 means success
constexpr const char* kOpener = "xdg-open";

struct Recorder {
  std::mutex mutex; // guards both fields
  bool recording { false };
  std::deque<ShellExecuteRecord> log;
};

Recorder& TheRecorder()
{
  static Recorder recorder;
  return recorder;
}

HINSTANCE Result(int code, DWORD error)
{
  // Success leaves the last error untouched, so a caller may pass any error along with kStarted.
  if (code <= 32)
    SetLastError(error);
  return reinterpret_cast<HINSTANCE>(std::intptr_t(code));
}

// A URL ("https://...", "mailto:...") has a scheme of two or more letters before its colon,
// which tells it from a name and from a drive ("C:").
bool IsUrl(const char* file)
{
  std::size_t n = 0;
  // The cast to unsigned char matters: isalpha on a negative char, as code page 1252 letters can
  // be, is undefined.
  for (unsigned char c; (c = static_cast<unsigned char>(file[n])) != 0; ++n)
    if (!std::isalpha(c) && !(n > 0 && (std::isdigit(c) || c == '+' || c == '.' || c == '-')))
      break;
  // "mailto:x" stops at n = 6 on the colon and is a URL; "C:\a" stops at n = 1 and is not.
  return n >= 2 && file[n] == ':';
}

// The program's full path when it is on PATH; empty when not.
std::string FindOnPath(const char* program)
{
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The bound is <= so that an empty last entry is still tried: "/a:" has size 3 and gives "/a",
  // then "" at start 3, which means the current folder.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    std::string candidate = list.substr(start, end - start);
    candidate = (candidate.empty() ? std::string(".") : candidate) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::string();
}

// Starts the opener through a shell that puts it in the background and ends at once, so the
// opener is never our child and no zombie is left; we wait only for that shell.
int Launch(const std::string& opener, const std::string& target, const std::string& folder)
{
  // Opener, target and folder arrive as $1 to $3 instead of being pasted into the script, so
  // spaces and quotes in them are not parsed as shell syntax. Exit status 1 comes from a failed
  // cd; how the opener itself fares is not reported.
  static const char kScript[] = "if [ -n \"$3\" ]; then cd -- \"$3\" || exit 1; fi; \"$1\" \"$2\" </dev/null & exit 0";
  std::vector<std::string> args = { "/bin/sh", "-c", kScript, "sh", opener, target, folder };
  // These pointers refer into the strings of args, which must stay unchanged until the spawn call
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ);
  if (spawned != 0)
    return spawned == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return SE_ERR_PNF;
  return kStarted;
}

} // namespace

void shell_execute_set_recording(bool record)
{
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Switching recording on or off keeps the entries already logged; taking the log is what empties
  // it.
  r.recording = record;
}

std::vector<ShellExecuteRecord> shell_execute_take_log()
{
  Recorder& r = TheRecorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<ShellExecuteRecord> out(r.log.begin(), r.log.end());
  r.log.clear();
  return out;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand)
{
  if (!file || !*file)
    return Result(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  const bool explore = operation && strcasecmp(operation, "explore") == 0;
  if (operation && *operation && !explore && strcasecmp(operation, "open") != 0)
    return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);

  std::string folder;
  if (directory && *directory) {
    folder = fs_native_path(directory);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Result(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
  }
  std::string target;
  if (IsUrl(file)) {
    if (explore)
      return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    target = file;
  } else {
    std::string name = file;
    // A relative name is taken from the given folder; the opener gets an absolute path.
    if (name[0] != '/' && name[0] != '\\') {
      if (!folder.empty()) {
        // Uses directory, not folder: folder is already native, and the joined name is converted
        // as a whole further down.
        name = std::string(directory) + "/" + name;
      } else {
        char cwd[4096];
        if (!getcwd(cwd, sizeof(cwd)))
          return Result(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
        name = fs_ansi_from_utf8(cwd) + "/" + name;
      }
    }
    target = fs_native_path(name.c_str());
    struct stat st;
    // ENOTDIR means that a component before the last one is not a directory, hence the path error
    // instead of the file error.
    if (stat(target.c_str(), &st) != 0)
      return errno == ENOTDIR ? Result(SE_ERR_PNF, ERROR_PATH_NOT_FOUND) : Result(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    if (explore && !S_ISDIR(st.st_mode))
      return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  }

  {
    // This block ends the lock before the opener is launched, so a slow start does not hold up
    // other callers.
    Recorder& r = TheRecorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.recording) {
      ShellExecuteRecord rec;
      rec.operation = operation ? operation : "";
      rec.file = file;
      rec.parameters = parameters ? parameters : "";
      rec.directory = directory ? directory : "";
      rec.showCommand = showCommand;
      rec.command = { kOpener, target };
      r.log.push_back(std::move(rec));
      if (r.log.size() > kLogLimit)
        r.log.pop_front();
      return Result(kStarted, 0);
    }
  }
  const std::string opener = FindOnPath(kOpener);
  if (opener.empty())
    return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  const int code = Launch(opener, target, folder);
  return Result(code, code == SE_ERR_OOM ? ERROR_NOT_ENOUGH_MEMORY : code == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND : ERROR_NO_ASSOCIATION);
}
