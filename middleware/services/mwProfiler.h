// The profiler records timing and information lines about page loads into
// numbered text files "_prof_<n>.txt" in the program folder. A recording
// starts with a navigation mark and ends with a flush, which closes the file;
// the next recording goes to the next number. Lines are collected in one
// large buffer (2 MiB, else 1 MiB from the platform allocator, else 512 KiB
// from the engine heap) and written when it is full or at the end; the time
// such extra writes take is reported in an overflow warning line.
//
// The profiler writes nothing unless it is enabled: by mwProfiler::SetEnabled
// or by the environment variable CORVANE_PROFILE set to a non-zero value.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"


// The formatting area at the end of the buffer, and the formatter's limit.
constexpr size_t MW_PROFILE_FORMAT_AREA = 2304;
constexpr size_t MW_PROFILE_BUFFER_LARGE = 0x200000;
constexpr size_t MW_PROFILE_BUFFER_MEDIUM = 0x100000;
constexpr size_t MW_PROFILE_BUFFER_SMALL = 0x80000;
constexpr const char* MW_PROFILE_MEMORY_ERROR_FILE = "_prof_had_memory_error.txt";

// Where the buffer comes from: the platform allocator, else the engine heap;
// tests put allocators in that can fail. The installer keeps it alive while
// it is installed.
class mwProfilerAllocators {
 public:
  virtual ~mwProfilerAllocators() = default;
  virtual void* PlatformAlloc(size_t size) = 0;
  virtual void PlatformFree(void* block) = 0;
  virtual void* HeapAlloc(size_t size) = 0;
  virtual void HeapFree(void* block) = 0;
};

class mwProfiler : public fwNamedObject {
 public:
  // The singleton (the class factory's answer for class id 4144).
  static mwProfiler* GetInstance();
  static mwProfiler* PeekInstance();

  static void SetEnabled(bool enabled);
  // Back to the environment's choice, read again at the next use.
  static void UseEnvironment();
  static bool IsEnabled();
  // Null restores the platform allocator and the engine heap.
  static void SetAllocators(mwProfilerAllocators* allocators);

  // ISystem ProfileNavigation: switches recording on and writes the
  // "Before Navigation" and "Information" lines; nothing while recording
  // is on or while the profiler is disabled. Always MW_OK.
  fwResult MarkNavigation(const char* text, uintptr_t identifier, uintptr_t value);
  // ISystem ProfileMark: the text unchanged; MW_FAIL when not recording.
  fwResult Mark(const char* text);
  // ISystem ProfilePrintF: at most 2047 formatted characters.
  fwResult PrintF(const char* format, va_list args);
  fwResult PrintFormatted(const char* format, ...);
  // ISystem ProfileFlush: writes and closes the file, the next recording
  // takes the next number. Always MW_OK.
  fwResult FlushRecording();

  bool IsRecording() const { return m_recording != 0; }
  uint32_t FileNumber() const { return m_fileNumber; }
  size_t Capacity() const { return m_capacity; }
  size_t Used() const { return m_used; }
  uint32_t OverflowMs() const { return m_overflowMs; }
  const char* Buffer() const { return m_buffer; }

  void Destroy() override { delete this; }

 private:
  mwProfiler();
  ~mwProfiler() override;
  bool EnsureSpace(size_t n);
  bool Append(const char* text);
  void Flush(bool closing);
  void ReleaseBuffer();

  uint32_t m_fileNumber = 0;
  char* m_buffer = nullptr;
  size_t m_capacity = 0;
  size_t m_used = 0;
  bool m_fromHeap = false;
  uint8_t m_recording = 0;
  uintptr_t m_file = 0;
  uint8_t m_open = 0;
  uint32_t m_overflowMs = 0;
};
