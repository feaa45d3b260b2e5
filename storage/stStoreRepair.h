// The store after a run that ended while it was being written (the table's
// state byte still 1). The store files that the write journal names as
// opened and not finished may be torn: they are deleted. Every other store
// file was either not touched by that run or written whole, and is kept.
// The directory tree is then walked from the root directory: an entry whose
// store file is missing or a directory that does not read back is taken out
// of its directory (saved again), and store files that no directory reaches
// any more (the children of a directory that was lost) are deleted.
//
// Called once, by the volume manager's start, before anything reads the
// store; on the storage's thread.
#pragma once

#include "storage/stWriteJournal.h"

// False when the root directory itself does not read back: nothing can be
// kept then, and the caller wipes the store.
bool st_RepairStore(const char* root, const stWriteJournal::Names& unfinished);
