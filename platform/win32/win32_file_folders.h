// Names in a host folder matched without regard to ASCII case, for the
// folding of device paths.
//
// A path that names a missing file has to show that no entry of its folder
// differs from it only in case, and reading the folder for that costs as
// much as the folder is long. The listings of the folders most recently
// asked about are kept in memory, each while the kernel's change
// notifications (inotify) for that folder are read: every entry created,
// removed or renamed in it, by this process or any other, is applied to the
// listing before the next answer, so an answer never misses a change that
// ended before the call began. A kept listing is also dropped when its folder
// is moved or removed, when the path reaches another folder (another device
// and inode), when the folder's times or size changed without any
// notification explaining it, and when the notifications were lost (queue
// overflow). Only folders on file systems whose changes are all made through
// this kernel (local disks, tmpfs, overlays) are kept; any other folder is
// read afresh each time, as are all folders when notifications cannot be had.
//
// Threads: any thread may call; one lock guards the kept listings. A child
// made by fork starts with none kept (it never reads its parent's queue).
#pragma once

#include <sys/stat.h>

#include <string>

namespace corvane::win32 {

// The name in `folder` (a host path) that matches `name` without regard to
// ASCII case: `name` itself when the folder holds it, else the first in byte
// order when several match. Empty when none does or the folder cannot be read. `folderStat`, when given, is the folder's
// own stat taken by the caller just before (it saves taking it again).
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name,
                                 const struct stat* folderStat = nullptr);

// Whether the listing of `folder` (a host path, as FindNameIgnoringCase was
// given it) is kept now. It asks nothing of the system: a caller uses it to
// choose the order of its own checks, never as an answer.
bool IsFolderKept(const std::string& folder);

// How many times a folder was read in full by this process (tests and
// benchmarks watch the kept listings work with it).
unsigned long FolderReadCount();

}  // namespace corvane::win32
