// The toolkit's small file wrapper: one open file over the middleware's file
// object (class 4112), opened by mode bits, and directory operations over the
// file-system service (class 4111). The resource manager reads the image
// resource file through it; the typed-URL store reads and writes its file.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwString.h"

class IFile;

// Mode bits of uiFile::Open. The first of 32, 16, 8, 4, 2, 1 that is set
// picks the mode text; UIFILE_BINARY appends "b". The writing bits (2, 4,
// 16, 32) make the folders of the path first.
constexpr uint32_t UIFILE_READ = 0x1;         // "r"
constexpr uint32_t UIFILE_WRITE = 0x2;        // "w"
constexpr uint32_t UIFILE_APPEND = 0x4;       // "a"
constexpr uint32_t UIFILE_UPDATE = 0x8;       // "r+"
constexpr uint32_t UIFILE_CREATE = 0x10;      // "w+"
constexpr uint32_t UIFILE_APPEND_READ = 0x20; // "a+"
constexpr uint32_t UIFILE_BINARY = 0x1000;    // + "b"

class uiFile {
 public:
  uiFile() = default;
  // Releases the file object (which closes the file).
  virtual ~uiFile();
  uiFile(const uiFile&) = delete;
  uiFile& operator=(const uiFile&) = delete;

  // Opens the path with the mode bits, replacing the file held. 1 when
  // open, else 0 (no file is then held).
  virtual int Open(const char* path, uint32_t mode);
  // Releases the file object and forgets it.
  virtual void Close();

  // Bytes read; -1 when the read reports failure (also at the end of the
  // file), 0 when no file is open.
  int32_t Read(void* buffer, uint32_t count);
  // The file's size from a seek to its end (the position is back at the
  // start afterwards); 0 when no file is open or a call fails.
  int32_t GetSize();

  // 1 when done, else 0 (also when the file-system service cannot be made).
  static int DeleteFile(const char* path);
  static int Exists(const char* path);
  // Makes every missing folder of the path (each prefix up to a '/' or '\',
  // then the whole path). 1 when nothing failed; a failure does not stop
  // the walk.
  static int CreateDirectories(const char* path);

  // The mode text of mode bits ("" when none of the mode bits is set);
  // `out` holds at least 4 bytes.
  static void ModeText(uint32_t mode, char* out);

  // The file object (no reference added), null when closed.
  IFile* File() const { return m_file; }
  const fwString& Path() const { return m_path; }

 private:
  IFile* m_file = nullptr;  // one reference
  fwString m_path;          // of the last Open
};
