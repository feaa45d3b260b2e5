// Kept folder listings for case-insensitive name matching (see the header).
#include "platform/win32/win32_file_folders.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace corvane::win32 {
namespace {

constexpr size_t kKeptFolders = 32;
constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR | IN_DONT_FOLLOW;

std::atomic<unsigned long> g_reads{0};

std::string Lower(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
  return out;
}

// File systems whose every change passes through this kernel, so that its
// notifications tell of all of them.
bool LocalFileSystem(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x01021994:  // tmpfs
    case 0x9123683E:  // btrfs
    case 0x58465342:  // xfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlay
      return true;
    default:
      return false;
  }
}

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  off_t size = 0;

  static Stamp Of(const struct stat& st) {
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    s.size = st.st_size;
    return s;
  }
  bool SameFolder(const Stamp& o) const { return dev == o.dev && ino == o.ino; }
  bool operator==(const Stamp& o) const {
    return SameFolder(o) && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec && size == o.size;
  }
};

struct Listing {
  int watch = -1;
  Stamp stamp;
  bool changedSinceStamp = false;  // notifications were applied after `stamp` was taken
  uint64_t lastUse = 0;
  // The names of the folder that fold to one lower-case name: most often
  // one, kept without an array of its own.
  struct Spellings {
    std::string first;
    std::vector<std::string> others;
  };
  // Lower-case name -> its spellings.
  std::unordered_map<std::string, Spellings> names;

  void Add(const std::string& name) {
    Spellings& same = names[Lower(name)];
    if (same.first.empty()) {
      same.first = name;
      return;
    }
    if (same.first == name) return;
    for (const std::string& n : same.others) {
      if (n == name) return;
    }
    same.others.push_back(name);
  }
  void Remove(const std::string& name) {
    auto it = names.find(Lower(name));
    if (it == names.end()) return;
    Spellings& same = it->second;
    if (same.first == name) {
      if (same.others.empty()) {
        names.erase(it);
        return;
      }
      same.first = std::move(same.others.back());
      same.others.pop_back();
      return;
    }
    for (size_t i = 0; i < same.others.size(); ++i) {
      if (same.others[i] == name) {
        same.others.erase(same.others.begin() + long(i));
        break;
      }
    }
  }
  std::string Match(const std::string& name) const {
    auto it = names.find(Lower(name));
    if (it == names.end()) return std::string();
    const Spellings& same = it->second;
    std::string best = same.first;
    for (const std::string& n : same.others) {
      if (best == name) break;
      if (n == name || n < best) best = n;
    }
    return best;
  }
};

class KeptListings {
 public:
  static KeptListings& Get() {
    static KeptListings* kept = [] {
      auto* k = new KeptListings;
      pthread_atfork([] { Get().m_lock.lock(); }, [] { Get().m_lock.unlock(); },
                     [] {
                       KeptListings& self = Get();
                       // The queue is the parent's: this process must never read it.
                       if (self.m_queue >= 0) ::close(self.m_queue);
                       self.m_queue = -1;
                       self.m_byPath.clear();
                       self.m_byWatch.clear();
                       self.m_lock.unlock();
                     });
      return k;
    }();
    return *kept;
  }

  std::string Find(const std::string& folder, const std::string& name, const struct stat* folderStat) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue < 0 && !m_unavailable) {
      m_queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (m_queue < 0) m_unavailable = true;
    }
    if (m_queue < 0) return Read(folder, name, nullptr);
    ApplyNotifications();
    struct stat st;
    if (folderStat) {
      st = *folderStat;
    } else if (stat(folder.c_str(), &st) != 0) {
      st.st_mode = 0;
    }
    if (!S_ISDIR(st.st_mode)) {
      Drop(folder);
      return std::string();
    }
    const Stamp now = Stamp::Of(st);
    auto it = m_byPath.find(folder);
    if (it != m_byPath.end()) {
      Listing& kept = it->second;
      // A change of times or size is explained only by notifications that
      // were applied; without them the listing cannot be trusted.
      if (kept.stamp.SameFolder(now) && (kept.stamp == now || kept.changedSinceStamp)) {
        kept.stamp = now;
        kept.changedSinceStamp = false;
        kept.lastUse = ++m_clock;
        return kept.Match(name);
      }
      Drop(folder);
    }
    return Keep(folder, name, now);
  }

  bool IsKept(const std::string& folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_byPath.count(folder) != 0;
  }

 private:
  // Reads the folder; with `into`, fills it with every name. Answers the match.
  static std::string Read(const std::string& folder, const std::string& name, Listing* into, DIR* opened = nullptr) {
    DIR* dir = opened ? opened : opendir(folder.c_str());
    if (!dir) return std::string();
    g_reads.fetch_add(1, std::memory_order_relaxed);
    const std::string wanted = Lower(name);
    std::string best;
    bool exact = false;
    while (struct dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (into) into->Add(entry->d_name);
      if (exact || Lower(entry->d_name) != wanted) continue;
      exact = name == entry->d_name;
      if (exact || best.empty() || best > entry->d_name) best = entry->d_name;
    }
    closedir(dir);
    return best;
  }

  // Starts watching the folder, then reads it: a change made while it is
  // read arrives as a notification and is applied over the listing.
  std::string Keep(const std::string& folder, const std::string& name, const Stamp& seen) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::string();
    int watch = LocalFileSystem(dirfd(dir)) ? inotify_add_watch(m_queue, folder.c_str(), kWatched) : -1;
    if (watch >= 0 && m_byWatch.count(watch)) {
      watch = -1;  // the same folder by another path: read each time
    }
    // The stamp is taken once the watch is in place: a change after it is
    // notified; the opened folder, the path and the watch are one folder.
    struct stat opened, again;
    if (watch >= 0 && (fstat(dirfd(dir), &opened) != 0 || stat(folder.c_str(), &again) != 0 ||
                       !Stamp::Of(opened).SameFolder(seen) || !Stamp::Of(again).SameFolder(seen))) {
      inotify_rm_watch(m_queue, watch);
      watch = -1;
    }
    if (watch < 0) return Read(folder, name, nullptr, dir);
    if (m_byPath.size() >= kKeptFolders) DropOldest();
    Listing& kept = m_byPath[folder];
    kept.watch = watch;
    kept.stamp = Stamp::Of(opened);
    kept.lastUse = ++m_clock;
    m_byWatch[watch] = folder;
    return Read(folder, name, &kept, dir);
  }

  void ApplyNotifications() {
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = ::read(m_queue, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && errno != EAGAIN) DropAll();
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += ssize_t(sizeof(struct inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          DropAll();
          continue;
        }
        auto watch = m_byWatch.find(event->wd);
        if (watch == m_byWatch.end()) continue;  // a folder no longer kept
        if (event->mask & IN_IGNORED) {
          // The kernel removed the watch (folder gone, file system unmounted).
          m_byPath.erase(watch->second);
          m_byWatch.erase(watch);
          continue;
        }
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          Drop(std::string(watch->second));
          continue;
        }
        Listing& kept = m_byPath[watch->second];
        const std::string entry = event->len ? std::string(event->name) : std::string();
        if (entry.empty()) continue;
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) kept.Add(entry);
        if (event->mask & (IN_DELETE | IN_MOVED_FROM)) kept.Remove(entry);
        kept.changedSinceStamp = true;
      }
      // A read that left room for another event of the longest name took
      // all the queue held: no second read to hear that it is empty.
      if (size_t(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
    }
  }

  void Drop(const std::string& folder) {
    auto it = m_byPath.find(folder);
    if (it == m_byPath.end()) return;
    inotify_rm_watch(m_queue, it->second.watch);
    m_byWatch.erase(it->second.watch);
    m_byPath.erase(it);
  }

  void DropOldest() {
    auto oldest = m_byPath.begin();
    for (auto it = m_byPath.begin(); it != m_byPath.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest != m_byPath.end()) Drop(std::string(oldest->first));
  }

  void DropAll() {
    for (auto& [path, kept] : m_byPath) inotify_rm_watch(m_queue, kept.watch);
    m_byPath.clear();
    m_byWatch.clear();
  }

  std::mutex m_lock;
  int m_queue = -1;
  bool m_unavailable = false;
  uint64_t m_clock = 0;
  std::unordered_map<std::string, Listing> m_byPath;
  std::unordered_map<int, std::string> m_byWatch;
};

}  // namespace

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name, const struct stat* folderStat) {
  return KeptListings::Get().Find(folder, name, folderStat);
}

bool IsFolderKept(const std::string& folder) { return KeptListings::Get().IsKept(folder); }

unsigned long FolderReadCount() { return g_reads.load(std::memory_order_relaxed); }

}  // namespace corvane::win32
