// How the certificate file stores reach their files: the certificates
// through the storage's "wps://CertPublic/" and "wps://CertTrustedCA/"
// volumes (IStorage 0x4003 and IStorageFile 0x4004, created by class id),
// the index files ("/TrustedCA.bin", "/CertPublic.bin") through the port's
// file calls. Tests may install their own access. UI thread.
#pragma once

#include <cstdint>

#include "crypto/clCertIndex.h"

// The certificate roots are storage paths ("wps://CertTrustedCA/..."), the
// index paths platform paths ("/TrustedCA.bin").
class clCertStoreIo : public clCertFolder {
 public:
  // A new list (fw_Alloc) of the names under the root, each followed by a
  // zero byte, an empty name last; null when the root cannot be listed.
  virtual char* ListRoot(const char* root) = 0;
  virtual bool Exists(const char* path) = 0;
  // Creates the file anew with the bytes; false (and no file left) when it
  // cannot be written whole.
  virtual bool WriteNew(const char* path, const uint8_t* bytes, int32_t length) = 0;
  virtual bool Delete(const char* path) = 0;
  // The whole index file; false when it cannot be opened.
  virtual bool ReadIndex(const char* indexPath, uint8_t** bytes, int32_t* length) = 0;
  virtual bool WriteIndex(const char* indexPath, const uint8_t* bytes, int32_t length) = 0;

 protected:
  ~clCertStoreIo() = default;
};

// Installs the file access of the stores (null: the default, over the
// storage).
void cl_SetCertStoreIo(clCertStoreIo* io);
clCertStoreIo* cl_CertStoreIo();
