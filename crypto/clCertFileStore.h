// The two certificate file stores of the component "crypto": the public
// store (filed by issuer) and the trusted-CA store (filed by subject). Each
// keeps a certificate per file under its root and an index of them (see
// clCertIndex.h), finds files by filing name or identifier, adds (checking
// first), removes and reads certificates. Singletons, destroyed with the
// component. Run on the engine's UI thread.
#pragma once

#include <cstdint>

#include "crypto/clCertIndex.h"
#include "crypto/clCertStoreIo.h"
#include "framework/fwObject.h"
#include "framework/fwResult.h"

class clWtlsIdentifier;

// Certificate kinds.
constexpr int32_t CL_CERT_KIND_X509 = 0;
constexpr int32_t CL_CERT_KIND_WTLS = 1;

class clCertFileStore : public fwNamedObject {
 public:
  ~clCertFileStore() override;

  // The path of the certificate filed under the name or identifier: 1 when
  // found (an empty text and the needed length when the buffer is too
  // small), else 0.
  int FindX509File(const clX509Name& wanted, char* buffer, int32_t size, int32_t* length);
  int FindWtlsFile(const clWtlsIdentifier& wanted, char* buffer, int32_t size, int32_t* length);
  // Writes the index anew from the files under the root; 1 or 0.
  int RebuildIndex();
  // The start-up check: rebuilds a missing, empty or stale index.
  void CheckIndex();
  // Checks the certificate (format and period), writes it to a new file and
  // then removes the one filed under the same name; CL_OK or a failure (the
  // check's own code, CL_E_INVALID_KIND, CL_E_MISSING_ARGUMENT, CL_FAIL when
  // the file cannot be written).
  fwResult AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length);
  int RemoveX509ByName(const clX509Name& name);
  int RemoveWtlsByName(const clWtlsIdentifier& id);
  // Deletes a certificate file and rebuilds the index; 1 or 0.
  int DeleteFile(const char* path);
  int32_t GetFileSize(const char* path);
  // The whole file into the caller's buffer (1), or 0 with the needed size
  // when the buffer is too small, 0 and 0 when it cannot be read.
  int ReadFile(const char* path, uint8_t* buffer, int32_t size, int32_t* length);
  // The whole file into a new block (fw_Free); 1, or 0 with null and 0.
  int ReadFileAlloc(const char* path, uint8_t** bytes, int32_t* length);
  // A new file path "<root><number>.der" / ".wtls" (number = tick count
  // times 10 plus the counter) not yet in use; 1, or 0.
  int MakeFileName(int32_t kind, char* buffer, int32_t size);

  const char* Root() const { return m_root; }
  const char* IndexPath() const { return m_indexPath; }
  clFiling Filing() const { return m_filing; }

 protected:
  clCertFileStore(const char* root, const char* indexPath, clFiling filing);

 private:
  // Walks the index records; `visit` answers false to stop.
  template <class Visit>
  void WalkIndex(Visit visit);

  uint32_t m_counter = 1;
  char* m_root = nullptr;
  char* m_indexPath = nullptr;
  clFiling m_filing;
};

class clPublicCertFileStore final : public clCertFileStore {
 public:
  static clPublicCertFileStore* GetInstance();
  ~clPublicCertFileStore() override;

 private:
  clPublicCertFileStore();
};

class clTrustedCaFileStore final : public clCertFileStore {
 public:
  static clTrustedCaFileStore* GetInstance();
  ~clTrustedCaFileStore() override;

 private:
  clTrustedCaFileStore();
};
