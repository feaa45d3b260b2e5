// CreateProcessW and ShellExecuteExW over posix_spawn; process handles.
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_handle_table.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

// Handed to posix_spawn so that a started program inherits this process's environment.
extern char** environ;

namespace corvane::win32 {
namespace {

// A started program; signaled once it ended. A reaper thread waits for it.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : KernelObject(ObjectKind::Process), pid(pid) {}
  bool Waitable() const override { return true; }
  // Nothing resets `ended`, so a finished process stays signaled for every later wait.
  bool SignaledFor(uint32_t) const override { return ended; }

  // Constant after construction, so the reaper thread and CreateProcessW read it without the lock.
  const pid_t pid;
  bool ended = false;  // under SyncMutex()
  // Written together with `ended` under the same mutex, so a reader holding it sees both or
  // neither.
  DWORD exitCode = STILL_ACTIVE;
};

std::string Utf8(const std::u16string& s) {
  std::string out;
  Utf16ToUtf8(s, out);
  return out;
}

// The host path of a program: device paths fold under the device root.
bool ProgramPath(const std::u16string& program, std::string& out) {
  if (program.empty()) return false;
  return Corvane_MapDevicePath(program.c_str(), out);
}

// Starts the program; answers the new process's handle, or null with the
// last error set.
HANDLE Spawn(const std::u16string& program, const std::vector<std::u16string>& arguments, const char* folder) {
  std::string path;
  if (!ProgramPath(program, path)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (access(path.c_str(), X_OK) != 0) {
    // A missing file or a non-directory in the path counts as not found; other failures, such as a
    // missing execute permission, count as access denied.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::vector<std::string> args;
  // The host path becomes argv[0], so `arguments` must not contain the program name.
  args.push_back(path);
  for (const auto& a : arguments) args.push_back(Utf8(a));
  // The pointers refer into the strings of `args`, so they are collected only after that vector is
  // complete; growing it later could move the strings and leave them dangling.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string cwd;
  if (folder && *folder) {
    cwd = folder;
    // The folder change happens in the child alone; this process keeps its own current directory.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error code directly instead of through errno.
  if (rc != 0) {
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto object = std::make_shared<ProcessObject>(pid);
  // The captured shared pointer keeps the object alive even if the caller closes the handle at
  // once, and the wait also collects the child so it does not remain a zombie.
  std::thread([object] {
    int status = 0;
    pid_t r;
    do {
      r = waitpid(object->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard lock(SyncMutex());
    // An exit status of 3 is stored as 3; a program ended by a signal, or a failed waitpid, is
    // stored as 1.
    object->exitCode = r < 0 ? 1u : WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 1u;
    object->ended = true;
    SyncCondition().notify_all();
  }).detach();
  HANDLE handle = InsertHandle(object);
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

// Splits on spaces and tabs outside quotes. The text `a "b c" ""` gives three arguments: `a`, `b
// c` and an empty one.
std::vector<std::u16string> SplitCommandLine(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t i = 0;
  const size_t n = text.size();
  for (;;) {
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n) {
      char16_t c = text[i];
      if (c == u'\\') {
        size_t slashes = 0;
        while (i < n && text[i] == u'\\') {
          ++slashes;
          ++i;
        }
        // Backslashes are special only before a quote: each pair becomes one, and an odd one left
        // over makes the quote literal. Three backslashes and a quote give `\"`; after two, the
        // quote is left for the next pass to open or close quoting. In `C:\dir\x` they all stay.
        if (i < n && text[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // A doubled quote inside quotes is one literal quote and quoting continues, so `"a""b"`
        // gives `a"b`.
        if (quoted && i + 1 < n && text[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      // With no closing quote, blanks are kept and the argument runs to the end of the text.
      if (!quoted && (c == u' ' || c == u'\t')) break;
      arg += c;
      ++i;
    }
    // Pushed even when empty, which is how `""` survives as an argument.
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace corvane::win32

using namespace corvane::win32;

extern "C" BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR currentDirectory,
                               LPSTARTUPINFOW, LPPROCESS_INFORMATION info) {
  std::vector<std::u16string> args = SplitCommandLine(Text(commandLine));
  std::u16string program = Text(applicationName);
  if (program.empty()) {
    if (args.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    program = args.front();
    // Removed because Spawn supplies argv[0] itself. Application "tool" with "-a", and "tool -a"
    // alone, therefore pass the same argument list.
    args.erase(args.begin());
  }
  std::string folder;
  // Mapped before anything is started, so a bad folder leaves no process behind.
  if (currentDirectory && !Corvane_MapDevicePath(currentDirectory, folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  HANDLE process = Spawn(program, args, currentDirectory ? folder.c_str() : nullptr);
  if (!process) return FALSE;
  if (info) {
    info->hProcess = process;
    info->hThread = nullptr;
    auto object = LookupHandleAs<ProcessObject>(process, ObjectKind::Process);
    info->dwProcessId = object ? static_cast<DWORD>(object->pid) : 0;
    info->dwThreadId = 0;
  } else {
    // Nobody receives the handle, so it is closed here; the program runs on and the reaper still
    // holds its object.
    CloseHandle(process);
  }
  return TRUE;
}

extern "C" BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info) {
  if (!info || !info->lpFile || !info->lpFile[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string verb = Text(info->lpVerb);
  if (!verb.empty() && verb != u"open") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string folder;
  if (info->lpDirectory && !Corvane_MapDevicePath(info->lpDirectory, folder)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  HANDLE process = Spawn(info->lpFile, SplitCommandLine(Text(info->lpParameters)),
                         info->lpDirectory ? folder.c_str() : nullptr);
  // Cleared before the result is checked, so the caller gets no stale handle when the start fails
  // or the handle was not requested.
  info->hProcess = nullptr;
  if (!process) {
    // Relies on the last error left by Spawn. The shell convention treats values up to 32 as
    // errors: 2 is file not found, and every other start failure becomes 5, access denied.
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(GetLastError() == ERROR_FILE_NOT_FOUND ? 2 : 5));
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = process;
  } else {
    CloseHandle(process);
  }
  return TRUE;
}

extern "C" BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = LookupHandleAs<ProcessObject>(process, ObjectKind::Process);
  if (!object || !exitCode) {
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The lock pairs the code with `ended`. WEXITSTATUS yields 0 to 255, so an answer of 259 can
  // only mean that the program is still running.
  std::lock_guard lock(SyncMutex());
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}
