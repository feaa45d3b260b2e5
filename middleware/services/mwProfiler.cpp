// The profiler: page-load timing lines collected in a large buffer and
// written to numbered files.
#include "middleware/services/mwProfiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwPlatformMemory.h"
#include "framework/port/fwRuntime.h"
#include "framework/port/fwTime.h"

namespace {

mwProfiler* g_profiler = nullptr;

// The default memory source. Each block must go back through the partner of the call that made it,
// which is why the profiler remembers which kind it holds.
class mwDefaultAllocators final : public mwProfilerAllocators {
 public:
  void* PlatformAlloc(size_t size) override { return fw_Malloc(size); }
  void PlatformFree(void* block) override { fw_PlatformFree(block); }
  void* HeapAlloc(size_t size) override { return fw_Alloc(size); }
  void HeapFree(void* block) override { fw_Free(block); }
};

mwDefaultAllocators g_defaultAllocators;
mwProfilerAllocators* g_allocators = &g_defaultAllocators;

int g_enabled = -1;  // -1: not decided yet (the environment decides)

// Gives 0 when the port leaves the counter unset.
uint32_t Ticks() {
  uint32_t t = 0;
  fw_PortGetTickCount(&t);
  return t;
}

}  // namespace

void mwProfiler::SetEnabled(bool enabled) { g_enabled = enabled ? 1 : 0; }

void mwProfiler::UseEnvironment() { g_enabled = -1; }

bool mwProfiler::IsEnabled() {
  // The variable is read once and the decision kept until SetEnabled or UseEnvironment changes it.
  // Unset, empty and exactly "0" mean off; any other text, even "00", means on.
  if (g_enabled < 0) {
    const char* v = std::getenv("CORVANE_PROFILE");
    g_enabled = (v && *v && std::strcmp(v, "0") != 0) ? 1 : 0;
  }
  return g_enabled == 1;
}

void mwProfiler::SetAllocators(mwProfilerAllocators* allocators) {
  // The buffer is released through whichever allocators are set at that time, so change them only
  // while no buffer is held. Null restores the defaults.
  g_allocators = allocators ? allocators : &g_defaultAllocators;
}

mwProfiler::mwProfiler() : fwNamedObject("middleware") {}

mwProfiler::~mwProfiler() {
  // Only closes the file. Lines still in the buffer are not written here, so FlushRecording has to
  // come first.
  if (m_open) fw_FileClose(m_file);
  m_open = 0;
  ReleaseBuffer();
  if (g_profiler == this) g_profiler = nullptr;
}

mwProfiler* mwProfiler::GetInstance() {
  if (!g_profiler) g_profiler = new (std::nothrow) mwProfiler();
  return g_profiler;
}

mwProfiler* mwProfiler::PeekInstance() { return g_profiler; }

void mwProfiler::ReleaseBuffer() {
  if (!m_buffer) return;
  if (m_fromHeap)
    g_allocators->HeapFree(m_buffer);
  else
    g_allocators->PlatformFree(m_buffer);
  m_buffer = nullptr;
  m_capacity = 0;
  m_used = 0;
}

// Creates the buffer on first need, trying smaller sizes as memory runs short, and tells whether n
// more characters fit ahead of the format area. The strict comparison keeps a byte for the
// terminator: with capacity 1000, an area of 200 and 700 used, 99 characters fit and 100 do not.
bool mwProfiler::EnsureSpace(size_t n) {
  if (!m_buffer) {
    m_fromHeap = false;
    m_buffer = static_cast<char*>(g_allocators->PlatformAlloc(MW_PROFILE_BUFFER_LARGE));
    m_capacity = MW_PROFILE_BUFFER_LARGE;
    if (!m_buffer) {
      m_buffer = static_cast<char*>(g_allocators->PlatformAlloc(MW_PROFILE_BUFFER_MEDIUM));
      m_capacity = MW_PROFILE_BUFFER_MEDIUM;
    }
    if (!m_buffer) {
      m_buffer = static_cast<char*>(g_allocators->HeapAlloc(MW_PROFILE_BUFFER_SMALL));
      m_capacity = MW_PROFILE_BUFFER_SMALL;
      m_fromHeap = true;
    }
    if (!m_buffer) {
      m_capacity = 0;
      return false;
    }
    std::memset(m_buffer, 0, m_capacity);
    m_used = 0;
  }
  return m_used + n + MW_PROFILE_FORMAT_AREA < m_capacity;
}

bool mwProfiler::Append(const char* text) {
  if (!text) return false;
  size_t n = std::strlen(text);
  // Flushing empties the buffer when the file can be written. Without any buffer it only leaves
  // the marker file, and the text is refused below.
  if (!EnsureSpace(n) || !m_buffer) Flush(false);
  if (!m_buffer) return false;
  // A text larger than the whole buffer is cut to the room there is.
  size_t room = m_capacity - MW_PROFILE_FORMAT_AREA - m_used - 1;
  if (n > room) n = room;
  // The text may lie in this same buffer, because PrintF passes its format area, so the copy has
  // to allow for overlap.
  std::memmove(m_buffer + m_used, text, n);
  m_used += n;
  m_buffer[m_used] = 0;
  return true;
}

void mwProfiler::Flush(bool closing) {
  uint32_t start = Ticks();
  if (!m_open) {
    if (!m_buffer) {
      uintptr_t marker = 0;
      if (fw_Succeeded(fw_FileOpen(&marker, MW_PROFILE_MEMORY_ERROR_FILE, "w"))) fw_FileClose(marker);
      return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "_prof_%u.txt", m_fileNumber);
    if (!fw_Succeeded(fw_FileOpen(&m_file, name, "a+"))) return;  // the lines stay for the next flush
    fw_FileSeek(m_file, 2, 0);
    m_open = 1;
  }
  uint32_t count = 0;
  if (m_used) fw_FileWrite(m_file, m_buffer, uint32_t(m_used), &count);
  m_used = 0;
  if (closing) {
    fw_FileClose(m_file);
    m_file = 0;
    m_open = 0;
    m_overflowMs = 0;
    std::memset(m_buffer, 0, m_capacity);
    return;
  }
  // The format area is spared: Append may have been handed text that lies there and still has to
  // copy it after this flush.
  std::memset(m_buffer, 0, m_capacity - MW_PROFILE_FORMAT_AREA);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32. The
  // sum grows over all overflows until the file is closed.
  m_overflowMs += Ticks() - start;
  int n = std::snprintf(m_buffer, m_capacity - MW_PROFILE_FORMAT_AREA,
                        "profile:ecececec:Information:Overflow warning - Time(%d ms) used for extra file I/O, "
                        "Result may not precise.\r\n",
                        int32_t(m_overflowMs));
  // The warning becomes the first line of the emptied buffer and reaches the file with the next
  // flush.
  m_used = n > 0 ? size_t(n) : 0;
}

fwResult mwProfiler::MarkNavigation(const char* text, uintptr_t identifier, uintptr_t value) {
  // Only the first navigation starts a recording; later ones are ignored until FlushRecording ends
  // it.
  if (m_recording || !IsEnabled()) return MW_OK;
  m_recording = 1;
  char line[96];
  std::snprintf(line, sizeof line, "profile:%x:Before Navigation:%d\r\n", uint32_t(identifier),
                int32_t(uint32_t(value)));
  Append(line);
  std::snprintf(line, sizeof line, "profile:%x:Information:", uint32_t(identifier));
  size_t head = std::strlen(line), body = text ? std::strlen(text) : 0;
  // The 3 extra bytes hold the line end and its terminator.
  char* info = static_cast<char*>(std::malloc(head + body + 3));
  if (info) {
    std::memcpy(info, line, head);
    if (body) std::memcpy(info + head, text, body);
    std::memcpy(info + head + body, "\r\n", 3);
    Append(info);
    std::free(info);
  }
  return MW_OK;
}

fwResult mwProfiler::Mark(const char* text) {
  if (!m_recording) return MW_FAIL;
  return Append(text) ? MW_OK : MW_FAIL;
}

fwResult mwProfiler::PrintF(const char* format, va_list args) {
  if (!m_recording || !format) return MW_FAIL;
  // Asking for no space still creates the buffer, which must exist because the text is formatted
  // at its far end.
  if (!EnsureSpace(0)) Flush(false);
  if (!m_buffer) return MW_FAIL;
  char* area = m_buffer + m_capacity - MW_PROFILE_FORMAT_AREA;
  fw_VSPrintF(area, format, args);
  return Append(area) ? MW_OK : MW_FAIL;
}

fwResult mwProfiler::PrintFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fwResult r = PrintF(format, args);
  va_end(args);
  return r;
}

fwResult mwProfiler::FlushRecording() {
  if (!m_buffer) return MW_OK;
  Flush(true);
  // The next recording goes to a new file: after _prof_4.txt comes _prof_5.txt.
  m_fileNumber++;
  m_recording = 0;
  return MW_OK;
}
