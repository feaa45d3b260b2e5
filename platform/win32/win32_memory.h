// Memory mappings on the paging file and the memory status.
//
// A mapping created with INVALID_HANDLE_VALUE is private, zero-filled memory
// of this process; no other process can see or open it, whatever its name.
// A name is still honoured inside the process: creating a mapping whose name
// is in use answers a new handle to the same memory and sets
// ERROR_ALREADY_EXISTS. The memory lives while a handle or a view refers to
// it. All views of one mapping see the same bytes. Mappings of files are not
// offered (ERROR_NOT_SUPPORTED).
#pragma once

#include "platform/win32/win32_base.h"
#include "platform/win32/win32_handle.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

// View offsets are multiples of this, as on Windows.
#define CORVANE_ALLOCATION_GRANULARITY 0x10000u

// Byte counts are saturated at 0xFFFFFFFF: the device's programs keep them in
// 32-bit words, and a machine with 4 GiB or more free must not read as one
// with almost nothing free.
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent of physical memory in use
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;

extern "C" {

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// bytes 0 maps from the offset to the end of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
// Physical memory from /proc/meminfo, limited by the process's memory control
// group when it has a lower limit; the page file is the swap space.
void GlobalMemoryStatus(LPMEMORYSTATUS status);
// Test-only: GlobalMemoryStatus reports `bytes` as the available physical
// memory (the total at least as much) until the override is cleared.
void Corvane_SetAvailableMemoryOverride(uint64_t bytes);
void Corvane_ClearAvailableMemoryOverride(void);

}  // extern "C"

// What this layer adds for the drawing code; no Win32 counterpart.
namespace corvane::win32 {

// Maps, in one call, the pages lying wholly inside [begin, begin + bytes)
// that are not mapped yet, as a write to each would; no byte changes. For a
// large block about to be written whole (a surface at its first drawing): on
// this system every first touch of a page is a fault of its own, which costs
// several times what mapping the pages together does. Where the system cannot
// do it, the pages are mapped at their first touch as before.
void MapPagesForWriting(void* begin, size_t bytes);

// A block of `bytes` zero bytes for pixels (a window's surface, a bitmap's
// bits), freed with FreeZeroedBlock and the same size; null when no memory
// is left. A block from 128 KiB up is a mapping of its own, taken from the
// system as it is: its pages cost nothing until they are drawn into, and go
// back to the system when it is freed (the process heap, which keeps what is
// freed, would clear a reused block page by page). A block from 768 KiB up
// is placed on whole 2 MiB huge pages and asks the system for them: one
// first touch then maps 2 MiB instead of 512 pages. Smaller blocks come from
// the C heap.
void* AllocateZeroedBlock(size_t bytes);
void FreeZeroedBlock(void* block, size_t bytes);

}  // namespace corvane::win32
