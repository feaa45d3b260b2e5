// Top-level windows seen from other processes of this program, and the
// registered window messages that all of them share.
//
// Every local top-level window listens on a Unix socket in a folder private
// to the user. The socket's name carries hashes of the window's class and
// title, the process id and the handle, so FindWindowW in another process
// picks candidates by name and confirms them by asking the window itself. Over the socket a window accepts WM_COPYDATA (its bytes are
// carried along), messages without pointers (WM_NULL, WM_CLOSE and registered
// messages), ShowWindow and SetForegroundWindow; the window's own thread runs
// each request when it next looks at its queue.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_window_internal.h"
#include "platform/win32/win32_handle_table.h"

#ifndef CORVANE_DEFAULT_ROOT
// A build may define this itself; here it is only hashed into the window folder's name when
// CORVANE_ROOT is unset or empty.
#define CORVANE_DEFAULT_ROOT ""
#endif

namespace corvane::win32::detail {
namespace {

// First word of each request and reply; a side that reads anything else gives up on the
// connection. Put32 writes the low byte first, so the bytes on the wire spell the text in order.
constexpr uint32_t kMagic = 0x31575643;  // "CVW1"
// Checked by RemoteSend before sending and by ServeConnection before it allocates the buffer.
constexpr uint32_t kMaxData = 4u << 20;  // largest WM_COPYDATA payload
// Four 32-bit words (magic, op, message, data length) at 0, 4, 8 and 12, then wParam at 16 and
// lParam at 24.
constexpr size_t kHeaderSize = 32;
// Magic at 0, status at 4, the 64-bit result at 8, data length at 16; the data follows.
constexpr size_t kReplyHeaderSize = 20;
// Also turned into a timeval by dividing by 1000, so keep it a whole number of seconds.
constexpr int kServeTimeoutMs = 2000;
constexpr int kIdentifyTimeoutMs = 2000;
// Longer than the others because the reply comes only after the target has run the request.
constexpr int kReplyTimeoutMs = 30000;

// These numbers travel over the socket, so every process that shares a folder must agree on them.
enum Op : uint32_t { kIdentify = 1, kSend = 2, kPost = 3, kShow = 4, kForeground = 5 };

// Lowers the case first, so names that EqualNoCase treats as equal should hash alike. A match only
// makes a candidate, since different texts can share a value.
uint32_t Hash(std::u16string_view s) {
  uint32_t h = 2166136261u;
  for (char16_t c : Lower(s)) {
    h = (h ^ static_cast<uint8_t>(c & 0xFF)) * 16777619u;
    h = (h ^ static_cast<uint8_t>(c >> 8)) * 16777619u;
  }
  return h;
}

// The result becomes part of folder and lock file names. Programs that compute it differently end
// up with different files and no longer meet.
uint64_t Hash64(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Each byte is widened before the shift; a plain p[3] << 24 would be done in signed int and could
// overflow.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// An existing folder is accepted, but only after the same checks as a new one. lstat does not
// follow a symbolic link, so a link fails S_ISDIR; mode 0755 fails too, because 0755 & 077 is 055.
bool EnsurePrivateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

const std::string& WindowDirLocked() {
  State& s = S();
  if (s.windowDirChecked) return s.windowDir;
  // Set before the work, so a failure is remembered as well: the folder stays empty for the life
  // of the process, and later changes to the environment have no effect.
  s.windowDirChecked = true;
  std::string dir;
  const char* custom = getenv("CORVANE_WINDOW_DIR");
  if (custom && *custom) {
    dir = custom;
  } else {
    // One folder per device root, so that programs running on different
    // roots (parallel test runs) never see each other's windows.
    const char* root = getenv("CORVANE_ROOT");
    std::string r = (root && *root) ? root : CORVANE_DEFAULT_ROOT;
    std::string base = "/tmp/corvane-" + std::to_string(static_cast<unsigned long>(geteuid()));
    // mkdir makes one level only, so the per-user folder has to exist before the one for the root.
    if (!EnsurePrivateDir(base)) return s.windowDir;
    char name[32];
    snprintf(name, sizeof name, "/w%016" PRIx64, Hash64(r));
    dir = base + name;
  }
  if (EnsurePrivateDir(dir)) s.windowDir = dir;
  return s.windowDir;
}

// The lock file that stands for a kernel object name among the processes of
// this user: in the window folder, the name escaped (letters and digits as
// they are, other units as %XXXX), long names cut and followed by a hash.
int OpenNameLockLocked(const std::u16string& name) {
  const std::string& dir = WindowDirLocked();
  if (dir.empty() || name.empty()) return -1;
  std::string escaped;
  // Holds the raw UTF-16 units, low byte first, and serves only as input for the hash of a long
  // name.
  std::string utf8;
  for (char16_t c : name) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
        c == u'-' || c == u'.') {
      escaped += static_cast<char>(c);
    } else {
      char b[8];
      snprintf(b, sizeof b, "%%%04x", static_cast<unsigned>(c));
      escaped += b;
    }
    utf8 += static_cast<char>(c & 0xFF);
    utf8 += static_cast<char>(c >> 8);
  }
  // Counts escaped characters, so a name of 37 units outside the plain set is already cut (37 * 5
  // = 185). The result is 160 + 17 = 177 characters, and the hash of the whole name keeps apart
  // names that share their first 160.
  if (escaped.size() > 180) {
    char h[24];
    snprintf(h, sizeof h, "~%016" PRIx64, Hash64(utf8));
    escaped = escaped.substr(0, 160) + h;
  }
  const std::string path = dir + "/mutex-" + escaped;
  // Only opens the file; LockNameAcrossProcesses takes the lock. O_CLOEXEC matters because a flock
  // lasts while any copy of the descriptor is open, including one inherited by a started program.
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The window must have a class. The title's hash is part of the name, so a new title means a new
// path, which AnnounceLocked handles by renaming. ParseName reads this same format back; change
// both together.
std::string SocketPath(const std::string& dir, uint32_t h, const Window& w) {
  char name[80];
  snprintf(name, sizeof name, "/%08" PRIx32 "-%08" PRIx32 "-%ld-%" PRIx32, Hash(w.cls->name), Hash(w.text),
           static_cast<long>(getpid()), h);
  return dir + name;
}

bool FillAddress(const std::string& path, sockaddr_un* a) {
  // Leaves room for the terminating zero: a path exactly as long as sun_path is refused instead of
  // being cut.
  if (path.size() >= sizeof a->sun_path) return false;
  memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  memcpy(a->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could end
    // the process. A send timeout also ends here, as a failure.
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Reads exactly n bytes; `serve` keeps this thread answering calls made to
// it while it waits (two processes calling each other do not stall).
bool ReadAll(int fd, uint8_t* p, size_t n, int timeoutMs, bool serve) {
  // One deadline covers all n bytes, so a peer that trickles data cannot extend the wait.
  uint64_t end = NowMs() + static_cast<uint64_t>(timeoutMs);
  while (n > 0) {
    uint64_t now = NowMs();
    if (now >= end) return false;
    pollfd pf{fd, POLLIN, 0};
    // When serving, the wait is cut into slices of at most 20 ms, so calls to this thread are
    // answered between polls.
    int slice = static_cast<int>(std::min<uint64_t>(end - now, serve ? 20 : end - now));
    int r = poll(&pf, 1, slice);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      if (serve) {
        MSG m;
        // Serves calls sent to this thread; leaves every posted message queued.
        PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), WM_NULL + 0xFFFF, WM_NULL + 0xFFFF,
                     PM_NOREMOVE);
      }
      continue;
    }
    ssize_t k = recv(fd, p, n, 0);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed before all n bytes came, which counts as failure.
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A status of 0 means the request was carried out; otherwise it is a Win32 error code. Only
// kIdentify sends data back.
struct Reply {
  uint32_t status = 0;
  int64_t result = 0;
  std::string data;
};

// One request to a window of another process. Answers false when the window
// cannot be reached (`refused` tells a socket without a listener).
bool Call(const std::string& path, uint32_t op, uint32_t msg, uint64_t wParam, uint64_t lParam, const void* data,
          uint32_t dataLen, int timeoutMs, Reply* reply, bool* refused) {
  if (refused) *refused = false;
  sockaddr_un a;
  if (!FillAddress(path, &a)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{kServeTimeoutMs / 1000, 0};
  // Limits sending only; the wait for the reply is bounded by timeoutMs through ReadAll.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Read before close, which may change errno.
    if (refused) *refused = errno == ECONNREFUSED || errno == ENOENT;
    close(fd);
    return false;
  }
  std::string req;
  Put32(req, kMagic);
  Put32(req, op);
  Put32(req, msg);
  Put32(req, dataLen);
  Put64(req, wParam);
  Put64(req, lParam);
  bool ok = WriteAll(fd, req.data(), req.size()) &&
            (dataLen == 0 || WriteAll(fd, static_cast<const char*>(data), dataLen));
  uint8_t hdr[kReplyHeaderSize];
  ok = ok && ReadAll(fd, hdr, sizeof hdr, timeoutMs, true) && Get32(hdr) == kMagic;
  if (ok) {
    reply->status = Get32(hdr + 4);
    reply->result = static_cast<int64_t>(Get64(hdr + 8));
    uint32_t len = Get32(hdr + 16);
    // Bounds the allocation. The largest identify reply is 8 + 2 * (256 + 4096) = 8712 bytes, well
    // within it.
    ok = len <= 65536;
    if (ok && len) {
      reply->data.resize(len);
      ok = ReadAll(fd, reinterpret_cast<uint8_t*>(reply->data.data()), len, kServeTimeoutMs, false);
    }
  }
  close(fd);
  return ok;
}

// Applied by the sender and again by the receiver. WM_COPYDATA cannot be posted, because its
// buffer lives only until ServeConnection returns.
bool RemoteMessageAllowed(UINT msg, bool post) {
  if (msg == WM_COPYDATA) return !post;
  return msg == WM_NULL || msg == WM_CLOSE || (msg >= 0xC000 && msg <= 0xFFFF);
}

// The caller closes fd. A bad peer, header or length ends without a reply, which Call reports as a
// failure.
void ServeConnection(uint32_t h, int fd) {
  timeval tv{kServeTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ucred cred{};
  socklen_t cl = sizeof cred;
  // The kernel supplies the peer's user id, so a connection from another user is dropped before
  // any byte is read.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0 || cred.uid != geteuid()) return;
  uint8_t hdr[kHeaderSize];
  if (!ReadAll(fd, hdr, sizeof hdr, kServeTimeoutMs, false) || Get32(hdr) != kMagic) return;
  uint32_t op = Get32(hdr + 4), msg = Get32(hdr + 8), len = Get32(hdr + 12);
  uint64_t wParam = Get64(hdr + 16), lParam = Get64(hdr + 24);
  if (len > kMaxData) return;
  std::string data(len, '\0');
  if (len && !ReadAll(fd, reinterpret_cast<uint8_t*>(data.data()), len, kServeTimeoutMs, false)) return;

  uint32_t status = 0;
  int64_t result = 0;
  std::string out;
  HWND hwnd = ToHwnd(h);
  switch (op) {
    case kIdentify: {
      // Held only within this case, so neither the reply below nor the window calls in the other
      // cases run under this guard.
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      if (!w) {
        status = ERROR_INVALID_WINDOW_HANDLE;
        break;
      }
      // The two lengths go first so the reader can split the text: class "Ab" and title "Xyz" give
      // 8 + 2 * 5 = 18 bytes.
      std::u16string cls = w->cls->name.substr(0, 256), title = w->text.substr(0, 4096);
      Put32(out, static_cast<uint32_t>(cls.size()));
      Put32(out, static_cast<uint32_t>(title.size()));
      for (char16_t c : cls + title) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      break;
    }
    case kSend:
    case kPost:
      if (!RemoteMessageAllowed(msg, op == kPost)) {
        status = ERROR_ACCESS_DENIED;
      } else if (msg == WM_COPYDATA) {
        // For this message lParam carries dwData, not an address. The structure is rebuilt here
        // around this process's own copy of the bytes.
        COPYDATASTRUCT cds{static_cast<ULONG_PTR>(lParam), len, len ? data.data() : nullptr};
        result = SendMessageW(hwnd, WM_COPYDATA, static_cast<WPARAM>(wParam), reinterpret_cast<LPARAM>(&cds));
      } else if (op == kSend) {
        result = SendMessageW(hwnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
      } else if (!PostMessageW(hwnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam))) {
        status = GetLastError();
      } else {
        result = TRUE;
      }
      break;
    // The show command travels in the message field.
    case kShow: result = ShowWindow(hwnd, static_cast<int>(msg)); break;
    case kForeground: result = SetForegroundWindow(hwnd); break;
    default: status = ERROR_INVALID_FUNCTION; break;
  }
  std::string rep;
  Put32(rep, kMagic);
  Put32(rep, status);
  Put64(rep, static_cast<uint64_t>(result));
  Put32(rep, static_cast<uint32_t>(out.size()));
  rep += out;
  WriteAll(fd, rep.data(), rep.size());
}

bool ParseName(const char* name, uint32_t* ch, uint32_t* th, long* pid, uint32_t* handle) {
  int used = 0;
  // %n is not counted among the four conversions; it gives the length consumed, so trailing
  // characters are refused. Other entries of the folder, such as "messages" and "mutex-...",
  // already fail at the first hex field.
  if (sscanf(name, "%8" SCNx32 "-%8" SCNx32 "-%ld-%" SCNx32 "%n", ch, th, pid, handle, &used) != 4) return false;
  return name[used] == 0;
}

// Finding the same path again answers the handle it already has and refreshes the stored class and
// title, so repeated searches do not fill the window table.
HWND RemoteHandle(const std::string& path, pid_t pid, std::u16string cls, std::u16string title) {
  State& s = S();
  std::lock_guard lk(s.mu);
  uint32_t found = 0;
  s.windows.ForEach([&](uint32_t h, const Window& w) {
    if (w.remote && w.remotePath == path) found = h;
  });
  if (found) {
    Window* w = WindowLocked(found);
    w->remoteClass = std::move(cls);
    w->text = std::move(title);
    return ToHwnd(found);
  }
  auto w = std::make_unique<Window>();
  w->remote = true;
  w->remotePath = path;
  w->remotePid = pid;
  w->remoteClass = std::move(cls);
  w->text = std::move(title);
  w->style = WS_VISIBLE;
  return ToHwnd(s.windows.Add(std::move(w)));
}

// Copies the path so that Call, which may wait many seconds, runs without this lock. An unknown or
// local window gives an empty path, which callers report as an invalid handle.
std::string RemotePath(uint32_t h) {
  std::lock_guard lk(S().mu);
  Window* w = WindowLocked(h);
  return (w && w->remote) ? w->remotePath : std::string();
}

}  // namespace

// Safe to repeat: the first call opens the socket, later ones only rename it when the title has
// changed. Failure is silent and leaves the window unlisted for other processes.
void AnnounceLocked(uint32_t h, Window& w) {
  if (w.remote || (w.style & WS_CHILD) || !w.cls) return;
  const std::string& dir = WindowDirLocked();
  if (dir.empty()) return;
  std::string path = SocketPath(dir, h, w);
  sockaddr_un a;
  if (!FillAddress(path, &a)) return;
  if (w.listenFd >= 0) {
    // Renaming does not disturb the listening socket. The stored path changes only on success, so
    // UnannounceLocked still unlinks the file that exists.
    if (path != w.announcePath && rename(w.announcePath.c_str(), path.c_str()) == 0) w.announcePath = path;
    return;
  }
  // Non-blocking, so the accept loop in ServeAnnouncement ends once no connection is pending.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // bind fails on an existing file, such as one left by an ended process with the same id and
  // handle.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
      !WatchAnnouncementLocked(w, h, fd)) {
    close(fd);
    unlink(path.c_str());
    return;
  }
  w.listenFd = fd;
  w.announcePath = path;
}

void UnannounceLocked(Window& w) {
  if (w.listenFd < 0) return;
  // Stop watching before closing, because the system may give the same descriptor number to the
  // next file opened.
  UnwatchAnnouncementLocked(w, w.listenFd);
  close(w.listenFd);
  unlink(w.announcePath.c_str());
  w.listenFd = -1;
  w.announcePath.clear();
}

void ServeAnnouncement(uint32_t h) {
  for (;;) {
    int lfd;
    {
      // Looked up anew each round: serving a request can close the window, and the lock is not
      // held meanwhile.
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      if (!w || w->listenFd < 0) return;
      lfd = w->listenFd;
    }
    int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ServeConnection(h, fd);
    close(fd);
  }
}

// A null class or title matches anything. File names narrow the search by hash, then each
// candidate is asked for its real texts; the first one that agrees becomes a local handle.
HWND FindRemoteWindow(const std::u16string* cls, const std::u16string* title) {
  std::string dir;
  {
    std::lock_guard lk(S().mu);
    dir = WindowDirLocked();
  }
  if (dir.empty()) return nullptr;
  DIR* d = opendir(dir.c_str());
  if (!d) return nullptr;
  // Collected first so the directory is closed before the calls, each of which may wait up to two
  // seconds and serve messages.
  std::vector<std::pair<std::string, long>> candidates;
  uint32_t wantC = cls ? Hash(*cls) : 0, wantT = title ? Hash(*title) : 0;
  while (dirent* e = readdir(d)) {
    uint32_t ch, th, handle;
    long pid;
    if (!ParseName(e->d_name, &ch, &th, &pid, &handle)) continue;
    if (pid == static_cast<long>(getpid())) continue;
    if ((cls && ch != wantC) || (title && th != wantT)) continue;
    candidates.emplace_back(dir + "/" + e->d_name, pid);
  }
  closedir(d);
  for (auto& [path, pid] : candidates) {
    Reply r;
    bool refused = false;
    if (!Call(path, kIdentify, 0, 0, 0, nullptr, 0, kIdentifyTimeoutMs, &r, &refused) || r.status != 0) {
      // A socket left behind by a process that has ended.
      if (refused && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(path.c_str());
      continue;
    }
    if (r.data.size() < 8) continue;
    auto* p = reinterpret_cast<const uint8_t*>(r.data.data());
    uint32_t cn = Get32(p), tn = Get32(p + 4);
    // Widened to size_t so that huge counts cannot wrap in 32 bits and pass; the loop below relies
    // on this check.
    if (r.data.size() != 8 + 2 * (static_cast<size_t>(cn) + tn)) continue;
    std::u16string c(cn, u'\0'), t(tn, u'\0');
    // Class and title are one run of units: with cn = 2, unit 2 sits in bytes 12 and 13 and
    // becomes t[0].
    for (uint32_t i = 0; i < cn + tn; ++i) {
      char16_t u = static_cast<char16_t>(p[8 + 2 * i] | (p[9 + 2 * i] << 8));
      (i < cn ? c[i] : t[i - cn]) = u;
    }
    if ((cls && !EqualNoCase(c, *cls)) || (title && !EqualNoCase(t, *title))) continue;
    return RemoteHandle(path, static_cast<pid_t>(pid), std::move(c), std::move(t));
  }
  return nullptr;
}

// A result of 0 can be a genuine answer, so callers must look at ok to tell it from a failure.
LRESULT RemoteSend(uint32_t h, UINT msg, WPARAM wParam, LPARAM lParam, bool post, BOOL* ok) {
  *ok = FALSE;
  if (!RemoteMessageAllowed(msg, post)) {
    // Any other message may carry an address, which means nothing in the
    // other process.
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const void* data = nullptr;
  uint32_t len = 0;
  uint64_t lp = static_cast<uint64_t>(lParam);
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData > kMaxData || (cds->cbData && !cds->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    data = cds->lpData;
    len = cds->cbData;
    // The address in lParam is replaced by the caller's own value; the bytes follow the header.
    lp = cds->dwData;
  }
  std::string path = RemotePath(h);
  Reply r;
  if (path.empty() || !Call(path, post ? kPost : kSend, msg, wParam, lp, data, len, kReplyTimeoutMs, &r, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (r.status != 0) {
    SetLastError(r.status);
    return 0;
  }
  *ok = TRUE;
  return static_cast<LRESULT>(r.result);
}

// The answer is that of ShowWindow in the owning process; FALSE with ERROR_INVALID_WINDOW_HANDLE
// set means no reply came.
BOOL RemoteShow(uint32_t h, int cmd) {
  Reply r;
  std::string path = RemotePath(h);
  if (path.empty() || !Call(path, kShow, static_cast<uint32_t>(cmd), 0, 0, nullptr, 0, kReplyTimeoutMs, &r, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(r.result);
}

BOOL RemoteForeground(uint32_t h) {
  Reply r;
  std::string path = RemotePath(h);
  if (path.empty() || !Call(path, kForeground, 0, 0, 0, nullptr, 0, kReplyTimeoutMs, &r, nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return static_cast<BOOL>(r.result);
}

}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;

// Registered messages are numbered 0xC000-0xFFFF in a table file of the
// window folder, so every process of this program gives one name one number.
// Names are compared without regard to case.
extern "C" UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string key = Lower(name);
  if (key.size() > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  std::lock_guard lk(s.mu);
  if (auto it = s.messageAtoms.find(key); it != s.messageAtoms.end()) return it->second;
  // Four digits per unit keep spaces and line ends in a name from breaking the file's lines: "Ab"
  // is lowered and stored as "c000 00610062" if it is the first entry.
  std::string hex;
  for (char16_t c : key) {
    char b[8];
    snprintf(b, sizeof b, "%04x", static_cast<unsigned>(c));
    hex += b;
  }
  UINT id = 0;
  const std::string& dir = WindowDirLocked();
  if (!dir.empty()) {
    std::string path = dir + "/messages";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Held from reading to appending, so two processes cannot both pick the same next number.
    if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
      std::string all;
      char buf[4096];
      ssize_t k;
      lseek(fd, 0, SEEK_SET);
      while ((k = read(fd, buf, sizeof buf)) > 0 && all.size() < (4u << 20)) all.append(buf, static_cast<size_t>(k));
      UINT next = 0xC000;
      size_t pos = 0;
      while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        // A last line without its end is ignored.
        if (eol == std::string::npos) break;
        std::string line = all.substr(pos, eol - pos);
        pos = eol + 1;
        unsigned v = 0;
        if (line.size() < 6 || sscanf(line.c_str(), "%4x", &v) != 1 || line[4] != ' ') continue;
        next = std::max<UINT>(next, v + 1);
        if (line.compare(5, std::string::npos, hex) == 0) id = v;
      }
      if (!id && next <= 0xFFFF) {
        std::string line;
        char b[8];
        snprintf(b, sizeof b, "%04x ", next);
        line = b + hex + "\n";
        // The number counts only once its whole line is in the file, where others can find it.
        if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) id = next;
      }
      flock(fd, LOCK_UN);
    }
    if (fd >= 0) close(fd);
  }
  // Local numbers are for a process without a folder. If the folder exists but its table cannot be
  // used, the call fails rather than hand out a number others do not share.
  if (!id && dir.empty() && s.nextLocalMessage <= 0xFFFF) id = s.nextLocalMessage++;
  if (!id) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Only successes are remembered, so a failed name is tried again on the next call.
  s.messageAtoms[key] = id;
  return id;
}

namespace corvane::win32 {

// Returns a copy made under the lock, since WindowDirLocked answers a reference to shared state.
std::string WindowDirectory() {
  std::lock_guard lk(detail::S().mu);
  return detail::WindowDirLocked();
}

int LockNameAcrossProcesses(const std::u16string& name) {
  int fd;
  {
    std::lock_guard lk(detail::S().mu);
    fd = detail::OpenNameLockLocked(name);
  }
  if (fd < 0) return -1;
  // Does not wait. The lock belongs to this one opening of the file, so a second attempt within
  // the same process is refused too while the first descriptor is open.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  const bool held = errno == EWOULDBLOCK;
  close(fd);
  return held ? -2 : -1;
}

}  // namespace corvane::win32
