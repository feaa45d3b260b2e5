/*
 * Makes the store files on disk and the directory tree agree again. The names on disk form one
 * set, from which the unfinished files are deleted first; a walk from the root fills a second set
 * with the names it reaches and drops entries that lead nowhere. What is in the first set only is
 * deleted last.
 */
#include "storage/stStoreRepair.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "framework/fwContainers.h"
#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"
#include "storage/stFileTable.h"
#include "storage/stNodeFile.h"
#include "storage/stUtil.h"

namespace {

using Names = std::unordered_set<std::string>;

std::string TakeName(char* name) {
  std::string s = name ? name : "";
  fw_Free(name);
  return s;
}

// Walks the directories from the root; every store file reached is noted.
// The directory objects stay alive until the walk ends: a child's depth
// and path go through its parent.
class TreeWalk {
 public:
  TreeWalk(const Names& present, Names* reached) : m_present(present), m_reached(reached) {}
  ~TreeWalk() {
    // Goes backwards because a parent is pushed before its children, and they still need it.
    for (auto it = m_dirs.rbegin(); it != m_dirs.rend(); ++it) {
      (*it)->CloseRead();
      (*it)->Release();
    }
  }
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  bool Run() {
    stDirFile* root = Load(nullptr, 0);
    if (!root) return false;
    // Visit appends the subdirectories it loads to m_dirs, so the loop goes on, level by level,
    // until no directory is left. An index survives the vector's growth where an iterator would
    // not.
    for (size_t i = 0; i < m_dirs.size(); ++i) Visit(m_dirs[i]);
    return true;
  }

 private:
  // The directory `id` under `parent`, when its store file reads back.
  stDirFile* Load(stDirFile* parent, uint32_t id) {
    std::string name = TakeName(stNodeFile::StoreFileName(id, 0));
    // Refusing a name already reached ends any loop in the tree and leaves a directory listed
    // twice under its first entry only.
    if (name.empty() || !m_present.count(name) || m_reached->count(name)) return nullptr;
    auto* dir = new (std::nothrow) stDirFile(parent, id, nullptr);
    if (!dir) return nullptr;
    dir->AddRef();
    if (!dir->Load()) {
      dir->Release();
      return nullptr;
    }
    dir->CloseRead();
    // Noted only after a good load, so a directory file that does not read back counts as
    // unreached and is deleted at the end.
    m_reached->insert(name);
    m_dirs.push_back(dir);
    return dir;
  }

  void Visit(stDirFile* dir) {
    // Collected first and removed after the loops, since a removal could shift the indexes being
    // walked.
    std::vector<uint32_t> lost[2];
    for (uint32_t kind = 0; kind < 2; ++kind) {
      for (uint32_t i = 0; i < dir->Count(kind); ++i) {
        stDirEntry* e = dir->EntryAt(kind, i);
        if (!e) break;
        bool kept;
        if (kind == 0) {
          kept = Load(dir, e->id) != nullptr;
        } else {
          std::string name = TakeName(stNodeFile::StoreFileName(e->id, 1));
          kept = !name.empty() && m_present.count(name) && !m_reached->count(name);
          if (kept) m_reached->insert(name);
        }
        if (!kept) lost[kind].push_back(e->id);
      }
    }
    if (lost[0].empty() && lost[1].empty()) return;
    for (uint32_t kind = 0; kind < 2; ++kind) {
      for (uint32_t id : lost[kind]) dir->RemoveEntry(kind, id);
    }
    dir->Save();
    dir->CloseWrite(0);
  }

  const Names& m_present;
  Names* m_reached;
  std::vector<stDirFile*> m_dirs;
};

}  // namespace

bool st_RepairStore(const char* root, const stWriteJournal::Names& unfinished) {
  IFileSystem* fs = st_FileSystem();
  if (!fs) return false;
  Names present;
  fwTypedList<char> listed;
  st_ListStoreFiles(root, &listed);
  while (char* name = listed.RemoveAt(0)) present.insert(TakeName(name));
  for (const std::string& name : unfinished) {
    if (present.erase(name)) fs->DeleteFile(name.c_str());
  }
  Names reached;
  {
    // The inner scope releases the directory objects before the unreached files are deleted.
    TreeWalk walk(present, &reached);
    if (!walk.Run()) return false;
  }
  for (const std::string& name : present) {
    if (!reached.count(name)) fs->DeleteFile(name.c_str());
  }
  return true;
}
