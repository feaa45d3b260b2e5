// A buffered file of length-prefixed fields (a 32-bit little-endian byte
// count, then the bytes) over the middleware's file and file-system
// objects: read whole into one buffer, written through a 40960-byte buffer.
// The feed store's index and feed files are made of it. UI thread only.
#pragma once

#include <cstdint>

#include "ui/feeds/rsRecords.h"

class IFile;
class IFileSystem;

class rsFieldStream {
 public:
  static constexpr uint32_t kWriteBuffer = 40960;

  rsFieldStream();
  ~rsFieldStream();
  rsFieldStream(const rsFieldStream&) = delete;
  rsFieldStream& operator=(const rsFieldStream&) = delete;

  // Opens the file ("rb", "wb"); false when it cannot be opened.
  bool Open(const char* path, const char* mode);
  // Reads the whole file into the buffer; an empty file fails.
  bool ReadAll();
  // Copies the next field into the buffer: fails (and stays) when the field
  // does not lie within the data or is longer than size; a shorter field
  // fills only its length, given in *length when asked.
  bool ReadField(void* buffer, uint32_t size, uint32_t* length = nullptr);
  // The next field as a new text (engine heap).
  bool ReadString(rsText* out);
  // Whether every byte of the data was read.
  bool AtEnd() const { return m_position >= m_length; }
  // Appends a field; flushes first when it would not fit.
  bool WriteField(const void* bytes, uint32_t n);
  // Writes the buffered bytes; false when not all were written.
  bool Flush();
  // Frees the buffer and closes the file.
  void Close();

  // File-system operations on paths.
  bool DeleteFile(const char* path);
  bool FileExists(const char* path);
  bool MoveFile(const char* from, const char* to);
  void CreateDirectory(const char* path);
  // The names of the files of a folder (each reported to the visitor).
  void ListFolder(const char* folder, void (*visit)(void* context, const char* name), void* context);

 private:
  IFile* m_file = nullptr;
  IFileSystem* m_fileSystem = nullptr;
  uint8_t* m_buffer = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_length = 0;
  uint32_t m_position = 0;
  bool m_writeFailed = false;
};
