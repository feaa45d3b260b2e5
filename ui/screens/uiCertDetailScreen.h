// The certificate detail screens: eight labelled rows (version, serial
// number, signature algorithm, issuer, start and expiration date, subject,
// public key) of one certificate, read once at creation.
// - uiRootCertDetailScreen, "Root Certificate Info": a trusted root, read
//   from its file "/security/certtrustedca/eir_<8000 + n>.der" and decoded
//   by the crypto component's X.509 object; a missing or undecodable file
//   leaves the rows without values.
// - uiCertDetailScreen, "Current Certificate Info": a certificate record of
//   the page in the active browser view.
// Delete closes them on key release; the main frame's mode stays. UI thread
// only.
#pragma once

#include <cstdint>

#include "ui/screens/uiCertFieldScreen.h"

class ICertificate;
struct uiCertificateRecord;

class uiCertDetailBase : public uiCertFieldScreen {
 public:
  enum Row { kVersion, kSerial, kAlgorithm, kIssuer, kStartDate, kEndDate, kSubject, kPublicKey };

  ~uiCertDetailBase() override;                                               // 0
  fwResult OnKeyUp(uint32_t key) override;                                   // 19
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

 protected:
  uiCertDetailBase();
};

class uiRootCertDetailScreen : public uiCertDetailBase {
 public:
  static constexpr uint32_t kTextTitle = 644;

  uiRootCertDetailScreen();
  ~uiRootCertDetailScreen() override;
  // 0 for a null parent or when the dialog cannot be made; else loads root
  // `root` (0-144) and answers 1.
  int Create(uiWindow* parent, const fwRect* rect, int32_t root);
  int32_t Root() const { return m_root; }
  // Fills the rows from a decoded certificate (null: no values).
  void FillFrom(ICertificate* certificate);

 private:
  void LoadCertificate();
  int32_t m_root = -1;
};

class uiCertDetailScreen : public uiCertDetailBase {
 public:
  static constexpr uint32_t kTextTitle = 646;

  uiCertDetailScreen();
  ~uiCertDetailScreen() override;
  // 0 for a null parent or when the dialog cannot be made; else copies the
  // record's fields and answers 1.
  int Create(uiWindow* parent, const fwRect* rect, const uiCertificateRecord* record);
  void FillFrom(const uiCertificateRecord* record);
};
