/*
 * Gives the certificate stores their file access behind one replaceable interface. Certificate
 * files go through storage objects that are created for a single call and released before it
 * returns, while index files go through the port's file handles. Failures come back as false or
 * null, and a block handed out is the caller's to free. The interface in use sits in one global
 * pointer, which starts at the built-in object and can be swapped.
 */
#include "crypto/clCertStoreIo.h"

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/port/fwFile.h"
#include "storage/stStorage.h"

namespace {

bool Ok(fwResult r) { return !fw_Failed(r); }

// An object of the storage by class id; null when the storage cannot make
// one (not loaded, out of memory): every call below then fails.
template <class T>
T* NewStorageObject(fwClassId id) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, id) || !holder) return nullptr;
  // Detach passes the reference on, so the caller must Release the object. The cast is unchecked:
  // T has to be the interface that the class id creates.
  return static_cast<T*>(holder.Detach());
}

// One open storage file, closed and released with the scope.
class OpenFile {
 public:
  OpenFile(const char* path, uint32_t mode) : m_file(NewStorageObject<IStorageFile>(CLSID_STORAGE_FILE)) {
    m_open = m_file && path && Ok(m_file->Open(path, mode));
  }
  ~OpenFile() {
    if (m_file && m_open) m_file->Close();
    if (m_file) m_file->Release();
  }
  // A copy would close and release the same file twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool IsOpen() const { return m_open; }
  IStorageFile* operator->() const { return m_file; }
  // Closes now; false when what was written did not reach the file.
  bool Close() {
    if (!m_open) return false;
    // Cleared before the call, so the destructor does not close a second time even when this close
    // fails.
    m_open = false;
    return Ok(m_file->Close());
  }

 private:
  IStorageFile* m_file;
  bool m_open = false;
};

// The certificates through the storage, the index files through the port.
class StorageFiles final : public clCertStoreIo {
 public:
  bool ReadWhole(const char* path, uint8_t** bytes, int32_t* length) override {
    *bytes = nullptr;
    *length = 0;
    OpenFile f(path, STG_OPEN_READ);
    int32_t size = -1;
    if (!f.IsOpen() || !Ok(f->GetSize(&size)) || size < 0) return false;
    // An empty file is a success with a null block and length 0, so callers must not take null
    // alone for failure.
    if (size == 0) return true;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(size)));
    if (!block) return false;
    int32_t at = 0;
    // A read may return less than asked: 1000 bytes may come as 600 and then 400. A count of zero
    // or less ends the loop, which would otherwise never finish on a file shorter than its stated
    // size.
    while (at < size) {
      int32_t got = 0;
      if (!Ok(f->Read(block + at, size - at, &got)) || got <= 0) break;
      at += got;
    }
    if (at != size) {
      fw_Free(block);
      return false;
    }
    *bytes = block;
    *length = size;
    return true;
  }
  char* ListRoot(const char* root) override {
    IStorage* storage = NewStorageObject<IStorage>(CLSID_STORAGE);
    if (!storage) return nullptr;
    char* list = nullptr;
    // The storage takes its argument as an integer, so the address of the list pointer is passed
    // that way and the list comes back through it.
    if (!Ok(storage->PathControl(root, reinterpret_cast<uintptr_t>(&list)))) list = nullptr;
    storage->Release();
    return list;
  }
  // The temporary closes the file again at once. A file that cannot be opened for reading counts
  // as absent.
  bool Exists(const char* path) override { return OpenFile(path, STG_OPEN_READ).IsOpen(); }
  bool WriteNew(const char* path, const uint8_t* bytes, int32_t length) override {
    // Null bytes are accepted with length 0, which creates an empty file.
    if (length < 0 || (!bytes && length)) return false;
    bool whole = false;
    {
      OpenFile f(path, STG_OPEN_WRITE | STG_OPEN_CREATE);
      if (!f.IsOpen()) return false;
      int32_t at = 0;
      while (at < length) {
        int32_t put = 0;
        if (!Ok(f->Write(bytes + at, length - at, &put)) || put <= 0) break;
        at += put;
      }
      // Close comes first in the test so that it runs after a short write too. The inner scope
      // then releases the file object before Delete is called on its path.
      whole = f.Close() && at == length;
    }
    if (!whole) Delete(path);  // no partial certificate stays
    return whole;
  }
  bool Delete(const char* path) override {
    IStorage* storage = NewStorageObject<IStorage>(CLSID_STORAGE);
    if (!storage) return false;
    const fwResult r = storage->Delete(path, 0);
    storage->Release();
    return fw_Succeeded(r) && Ok(r);
  }
  bool ReadIndex(const char* indexPath, uint8_t** bytes, int32_t* length) override {
    *bytes = nullptr;
    *length = 0;
    uintptr_t h = 0;
    if (!indexPath || !fw_Succeeded(fw_FileOpen(&h, indexPath, "rb"))) return false;
    int32_t size = -1;
    // The size is the position told after the first seek; the second seek sets the position for
    // the read.
    bool ok = fw_Succeeded(fw_FileSeek(h, 2, 0)) && fw_Succeeded(fw_FileTell(h, &size)) && size >= 0 &&
              fw_Succeeded(fw_FileSeek(h, 1, 0));
    if (ok && size > 0) {
      *bytes = static_cast<uint8_t*>(fw_Alloc(size_t(size)));
      uint32_t got = 0;
      // Unlike ReadWhole, one read must deliver everything; a short count frees the block and
      // fails.
      ok = *bytes && fw_Succeeded(fw_FileRead(h, *bytes, uint32_t(size), &got)) && got == uint32_t(size);
      if (!ok && *bytes) {
        fw_Free(*bytes);
        *bytes = nullptr;
      }
    }
    fw_FileClose(h);
    if (ok) *length = size;
    return ok;
  }
  bool WriteIndex(const char* indexPath, const uint8_t* bytes, int32_t length) override {
    uintptr_t h = 0;
    if (!indexPath || length < 0 || !fw_Succeeded(fw_FileOpen(&h, indexPath, "wb"))) return false;
    uint32_t written = 0;
    const bool ok = length == 0 || (fw_Succeeded(fw_FileWrite(h, bytes, uint32_t(length), &written)) &&
                                    written == uint32_t(length));
    // The close stands first so that the handle is given back even when the write failed.
    return fw_Succeeded(fw_FileClose(h)) && ok;
  }
};

StorageFiles g_storageFiles;
clCertStoreIo* g_io = &g_storageFiles;

}  // namespace

// The pointer is kept, not owned: an installed object must stay alive until another one, or null,
// replaces it.
void cl_SetCertStoreIo(clCertStoreIo* io) { g_io = io ? io : &g_storageFiles; }

clCertStoreIo* cl_CertStoreIo() { return g_io; }
