// The component "storage" (class block CLSID_STORAGE_BLOCK) and its four objects.
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/fwString.h"
#include "storage/stStorage.h"
#include "storage/stSyncWriter.h"
#include "storage/stTree.h"
#include "storage/stUtil.h"
#include "storage/stVolumeManager.h"

namespace {

// CLSID_STORAGE_OBJECT: an object that answers for its own interface and
// nothing else.
class stStorageObject final : public fwRefCounted<IStorageObject> {
 public:
  fwResult QueryInterface(fwClassId localId, void** out) override {
    // Other interface ids are refused before out is touched. A null out is allowed and just asks
    // whether the interface is there; no reference is added here for the pointer handed out.
    if (localId != CLSID_STORAGE_OBJECT) return ST_E_NO_INTERFACE;
    if (out) *out = static_cast<IStorageObject*>(this);
    return ST_QUERY_OK;
  }
  fwResult Reserved6() override { return ST_FAIL; }
};

class stStorageService final : public fwRefCounted<IStorageService> {
 public:
  fwResult AddListener(stListenerFn function, void* context) override {
    if (!function) return ST_FAIL;
    stStorageEvents* events = stStorageEvents::GetInstance();
    return events ? events->AddListener(function, context) : ST_FAIL;
  }
  fwResult FlushAll() override { return Flush(nullptr); }
  fwResult Flush(const char* path) override {
    stVolumeManager* vm = stVolumeManager::GetInstance();
    // FlushAll comes here with a null path, which is passed on to the manager. A disabled manager
    // is refused like an absent one, so the caller learns that nothing was flushed.
    if (!vm || vm->Disabled()) return FW_FAIL;
    return vm->Flush(path);
  }
  fwResult BeginGeneration() override {
    // The tree opens its generation before the volumes are asked to release memory. EndGeneration
    // takes the tree through PeekInstance and accepts that there is none.
    if (stStorageTree* tree = st_StartStorage()) tree->BeginGeneration();
    if (stVolumeManager* vm = stVolumeManager::GetInstance()) {
      for (IStorageVolume* v : vm->Volumes()) v->ReleaseMemory(100, 1);
    }
    return FW_OK;
  }
  fwResult EndGeneration() override {
    if (stStorageTree* tree = stStorageTree::PeekInstance()) tree->EndGeneration();
    return FW_OK;
  }
};

// Resolves a whole "wps:/" path to its volume: FindVolume, else create it.
IStorageVolume* VolumeOf(const char* path) {
  if (!path || !*path || !st_HasWpsPrefix(path)) return nullptr;
  stVolumeManager* vm = stVolumeManager::GetInstance();
  if (!vm) return nullptr;
  // A volume that exists already is preferred, so repeated calls on one path share its state; a
  // new one is made only when the search finds none.
  IStorageVolume* v = vm->FindVolume(path);
  return v ? v : vm->GetOrCreateVolume(path);
}

class stStorageAccess final : public fwRefCounted<IStorage> {
 public:
  fwResult CreateDirectory(const char* path) override {
    return Call(path, [](IStorageVolume* v, const char* p) { return v->CreateDirectory(p); });
  }
  fwResult Delete(const char* path, int32_t force) override {
    return Call(path, [force](IStorageVolume* v, const char* p) { return v->Delete(p, force); });
  }
  fwResult GetInfo(const char* path, int32_t id, void* out) override {
    return Call(path, [id, out](IStorageVolume* v, const char* p) { return v->GetInfo(p, id, out); });
  }
  fwResult SetInfo(const char* path, int32_t id, const char* key, const char* text) override {
    return Call(path, [id, key, text](IStorageVolume* v, const char* p) { return v->SetInfo(p, id, key, text); });
  }
  fwResult GetEntryCount(const char* path, int32_t* count) override {
    return Call(path, [count](IStorageVolume* v, const char* p) { return v->GetEntryCount(p, count); });
  }
  fwResult PathControl(const char* path, uintptr_t argument) override {
    return Call(path, [argument](IStorageVolume* v, const char* p) { return v->PathControl(p, argument); });
  }
  fwResult TwoPathControl(const char* first, const char* second) override {
    // Both paths must lead to a volume, but the one found for the second path carries out the
    // call. The first lookup is a check, though it may create that volume as a side effect.
    if (!VolumeOf(first)) return ST_E_BAD_PATH;
    IStorageVolume* v = VolumeOf(second);
    if (!v) return ST_E_BAD_PATH;
    fwString a(first), b(second);
    return v->TwoPathControl(a.GetString(), b.GetString());
  }
  fwResult SetFileValue(const char* path, int32_t value) override {
    return Call(path, [value](IStorageVolume* v, const char* p) { return v->SetFileValue(p, value); });
  }
  fwResult Exists(const char* path) override {
    return Call(path, [](IStorageVolume* v, const char* p) { return v->Exists(p); });
  }
  fwResult RequestPurge(int32_t enable, stPurgeCallback callback, void* context) override {
    stVolumeManager* vm = stVolumeManager::GetInstance();
    // Without a manager there is nothing to purge, and the request counts as done.
    return vm ? vm->RequestPurge(enable, callback, context) : FW_OK;
  }

 private:
  // The common route of the one-path calls: find the volume, then run the given call on it. A path
  // without a volume ends in ST_E_BAD_PATH before the call is made. The string object lives until
  // fn has returned, so the text must not be kept beyond that by pointer.
  template <class Fn>
  fwResult Call(const char* path, Fn fn) {
    IStorageVolume* v = VolumeOf(path);
    if (!v) return ST_E_BAD_PATH;
    fwString copy(path);
    return fn(v, copy.GetString());
  }
};

class stStorageFile final : public fwRefCounted<IStorageFile> {
 public:
  ~stStorageFile() override {
    // A file still open is closed with its object: otherwise it would stay
    // open (and held for writing) for the rest of the run.
    stVolumeManager* vm = stVolumeManager::PeekInstance();
    // m_volume is a plain pointer that this object does not own, and the manager may have dropped
    // the volume meanwhile. It is looked up in the manager's list before use; if it is gone, the
    // stream is deleted without the volume's Close.
    if (m_stream && m_volume && vm && vm->Volumes().Contains(m_volume)) m_volume->Close(m_stream);
    delete m_stream;
  }
  // Answers 0 and hands out nothing.
  fwResult QueryInterface(fwClassId, void**) override { return 0; }

  fwResult Open(const char* path, uint32_t mode) override {
    if (!path || !*path) return ST_E_BAD_PATH;
    // An object can be opened again: the former stream is closed and deleted first, whatever its
    // close answers. This happens before the new path is resolved, so a failed Open leaves no
    // stream from before.
    if (m_volume && m_stream) {
      m_volume->Close(m_stream);
      delete m_stream;
      m_stream = nullptr;
    }
    stVolumeManager* vm = stVolumeManager::GetInstance();
    IStorageVolume* v = vm ? vm->FindVolume(path) : nullptr;
    if (!v && vm) v = vm->GetOrCreateVolume(path);
    if (!v) return ST_E_BAD_PATH;
    // The volume is kept even if the steps below fail. Later calls then answer ST_E_NO_FILE rather
    // than ST_E_NO_VOLUME.
    m_volume = v;
    // A volume without a name stands for a path it could not place, as stCertVolume does for an
    // unknown first component.
    if (!v->GetName()) return ST_E_NOT_OPENED;
    char* copy = st_StrDup(path);
    if (!copy) return ST_E_NOT_OPENED;
    m_stream = v->Open(copy, mode);
    fw_Free(copy);
    return m_stream ? ST_OK : ST_E_NOT_OPENED;
  }
  fwResult Read(void* buffer, int32_t size, int32_t* count) override {
    fwResult r = Check();
    // Check answers 0 when the call may go on, so a value other than 0 is its error code and is
    // returned as it is. The other stream calls follow the same pattern.
    return r ? r : m_volume->Read(m_stream, buffer, size, count);
  }
  fwResult Write(const void* buffer, int32_t size, int32_t* count) override {
    fwResult r = Check();
    return r ? r : m_volume->Write(m_stream, buffer, size, count);
  }
  fwResult GetSize(int32_t* size) override {
    fwResult r = Check();
    return r ? r : m_volume->GetSize(m_stream, size);
  }
  fwResult Seek(int32_t origin, int32_t offset) override {
    fwResult r = Check();
    return r ? r : m_volume->Seek(m_stream, origin, offset);
  }
  fwResult Tell(int32_t* position) override {
    fwResult r = Check();
    return r ? r : m_volume->Tell(m_stream, position);
  }
  fwResult Close() override {
    fwResult r = Check();
    if (r) return r;
    // Held by someone else as well: the file stays open for them.
    if (RefCount() > 1) return ST_OK;
    r = m_volume->Close(m_stream);
    // The stream is deleted only when the volume closed it. After a failure it stays, so Close can
    // be tried again, and the destructor makes a last attempt. With two references held, this
    // point is not reached and ST_OK is returned with the file still open.
    if (fw_Succeeded(r)) {
      delete m_stream;
      m_stream = nullptr;
    }
    return r;
  }
  fwResult StreamControl(uintptr_t argument) override {
    fwResult r = Check();
    return r ? r : m_volume->StreamControl(m_stream, argument);
  }

 private:
  fwResult Check() const {
    // The volume is tested first: a file whose path never led to a volume gives ST_E_NO_VOLUME,
    // and one with a volume but no open stream gives ST_E_NO_FILE.
    if (!m_volume) return ST_E_NO_VOLUME;
    if (!m_stream) return ST_E_NO_FILE;
    return 0;
  }
  IStorageVolume* m_volume = nullptr;
  IStorageStream* m_stream = nullptr;
};

class stStorage final : public fwComponent {
 public:
  stStorage() : fwComponent("storage") {}

  // Data that waits for a flush holds the component as a live object does:
  // the unloading of idle components after a host message would end the
  // storage and lose it (the next start, finding no table file, wipes the
  // store). A count below zero is the manager's stop, which still ends it.
  int CanUnload() override {
    const stSyncWriter* writer = stSyncWriter::PeekInstance();
    if (m_refCount == 0 && writer && writer->HasUnsavedData()) return 0;
    return fwComponent::CanUnload();
  }

  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    // Cleared first, so an unknown id leaves the caller with null beside the ST_FAIL.
    if (out) *out = nullptr;
    IBase* object = nullptr;
    switch (localId) {
      case CLSID_STORAGE_OBJECT:
        object = new (std::nothrow) stStorageObject();
        break;
      case CLSID_STORAGE_SERVICE:
        object = new (std::nothrow) stStorageService();
        break;
      case CLSID_STORAGE:
        // The storage is started before an object that works on paths or files is handed out. The
        // plain object and the service do without it; the service starts it itself in
        // BeginGeneration.
        st_StartStorage();
        object = new (std::nothrow) stStorageAccess();
        break;
      case CLSID_STORAGE_FILE:
        st_StartStorage();
        object = new (std::nothrow) stStorageFile();
        break;
      default:
        return ST_FAIL;
    }
    if (out) *out = object;
    return ST_OK;
  }
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    return fw_RegisterComponent(registry, CLSID_STORAGE_BLOCK, moduleName);
  }
  fwResult UnregisterClasses(fwRef* registry) override {
    return fw_UnregisterComponent(registry, CLSID_STORAGE_BLOCK);
  }
};

}  // namespace

int st_ComponentEntry(fwInitBlock* init) {
  // Null is answered with 0 before anything is attached. Otherwise the new component goes back to
  // the caller through the init block, not through the return value.
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) stStorage();
  return 1;
}
