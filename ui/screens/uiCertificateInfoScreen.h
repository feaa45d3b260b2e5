// The "Current Certificate Info" screen: four rows that sum up the last
// certificate of the page in the active browser view (issued to, issued
// by, the validity line and whether it is valid today). The screen factory
// opens it for SCREEN_CERTIFICATE_INFO over the main frame; the page
// information screen opens it over its own panel. Its texts are read once,
// at creation. UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiCertFieldScreen.h"

struct uiCertificateRecord;

struct uiScreenMaker;
class uiCertificateInfoScreen : public uiCertFieldScreen {
 public:
  static constexpr uint32_t kTextTitle = 646;
  static constexpr uint32_t kTextValid = 324;
  static constexpr uint32_t kTextInvalid = 325;
  enum Row { kIssuedTo = 0, kIssuedBy = 1, kValidity = 2, kStatus = 3 };

  uiCertificateInfoScreen();
  ~uiCertificateInfoScreen() override;                                       // 0
  // Back to browser-view mode when the parent is the main frame.
  void Destroy() override;                                                   // 1

  // 0 for a null parent or when the dialog cannot be made; else the texts
  // of the active view's last certificate record, and 1.
  int Create(uiWindow* parent, const fwRect* rect);
  // The texts of a record (null: all empty), judged valid on `today`
  // (YYYYMMDD).
  void Fill(const uiCertificateRecord* record, int32_t today);
  // Whether start <= today <= end for the texts with their century.
  static bool IsValidToday(const char* start, const char* end, int32_t today);
  // The two-digit year with its century: "20" below 5, else "19".
  static void WithCentury(const char* text, fwString* out);

  const char* ValidityStart() const { return m_validFrom.GetString(); }
  const char* ValidityEnd() const { return m_validTo.GetString(); }

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  fwString m_validFrom;
  fwString m_validTo;
};
