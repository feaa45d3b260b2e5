// The file stand-ins' one file: the bytes mwFile::ReadWholeFile answers for
// any path while they are set (none by default), so that a harness can hand
// a unit that reads its file whole the input as that file.
#pragma once

#include <cstddef>

namespace fuzz {
void SetWholeFile(const char* bytes, size_t length);
void ClearWholeFile();
}  // namespace fuzz
