// The current certificate information screen (see
// uiCertificateInfoScreen.h).
#include "ui/screens/uiCertificateInfoScreen.h"

#include <new>

#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiWebView.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

// Sums up one certificate record in four text rows. The screen factory enters through kMaker and
// MakeScreen; Create then picks the active view's last record and passes it with today's date to
// Fill. Fill first widens the two dates with WithCentury, because both the displayed line and the
// validity test need four-digit years.
constexpr uint32_t kLabels[4] = {320, 321, 322, 323};

// Characters 0-3, ".", 4-5, ".", 6-7 of a text of at least 8 characters.
void AppendDate(const fwString& text, fwString* out) {
  // "20240131120000" is appended as "2024.01.31"; the caller must have checked the length, as the
  // positions are fixed.
  const char* s = text.GetString();
  out->Append(s, 4);
  out->Append(".");
  out->Append(s + 4, 2);
  out->Append(".");
  out->Append(s + 6, 2);
}

int MakeScreen(const uiScreenRequest* request, uiWindow** out) {
  auto* screen = new (std::nothrow) uiCertificateInfoScreen();
  *out = screen;
  // The pointer has already been stored, so the caller sees null here; after a failed Create it
  // gets 0 together with a screen that is not deleted here.
  if (!screen) return 0;
  fwRect rect = request->rect;
  if (!request->hasRect && uiAppContext::LayoutManager())
    uiAppContext::LayoutManager()->GetRect(uiCertFieldScreen::kLayoutScreen, &rect);
  return screen->Create(request->parent, &rect);
}

}  // namespace

uiCertificateInfoScreen::uiCertificateInfoScreen() : uiCertFieldScreen(4, kLabels) {}

uiCertificateInfoScreen::~uiCertificateInfoScreen() = default;

const uiScreenMaker uiCertificateInfoScreen::kMaker = {MakeScreen, nullptr};

int uiCertificateInfoScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!CreateScreen(parent, rect, kTextTitle, "Current Certificate Info")) return 0;
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  // Without an active view the record is null, and Fill leaves the four values empty.
  Fill(records ? records->PeekLast() : nullptr, ui_CertToday());
  return 1;
}

void uiCertificateInfoScreen::Destroy() {
  // Worked out before uiDialog::Destroy, while the window and its parent can still be asked.
  const bool overFrame = Native() && Parent() && Parent() == uiMainFrame::Current();
  if (overFrame) ui_CloseScreenToBrowser();
  uiDialog::Destroy();
}

void uiCertificateInfoScreen::WithCentury(const char* text, fwString* out) {
  out->Empty();
  if (!text || !*text) return;
  const char first = text[0];
  // "240131" becomes "20240131" and "991231" becomes "19991231"; a first character that is not a
  // digit also gets "19".
  out->Append(first >= '0' && first < '5' ? "20" : "19");
  out->Append(text);
}

bool uiCertificateInfoScreen::IsValidToday(const char* start, const char* end, int32_t today) {
  return ui_CertValidOn(start, end, today);
}

void uiCertificateInfoScreen::Fill(const uiCertificateRecord* record, int32_t today) {
  // Everything is emptied first, so a second Fill leaves nothing of the earlier record, even when
  // the new one is null.
  for (fwString& value : m_values) value.Empty();
  m_validFrom.Empty();
  m_validTo.Empty();
  if (!record) return;
  const char* subject = record->texts[UI_CERT_TEXT_SUBJECT];
  const char* issuer = record->texts[UI_CERT_TEXT_ISSUER];
  m_values[kIssuedTo] = subject ? subject : "";
  m_values[kIssuedBy] = issuer ? issuer : "";
  WithCentury(record->texts[UI_CERT_TEXT_VALID_FROM], &m_validFrom);
  WithCentury(record->texts[UI_CERT_TEXT_VALID_TO], &m_validTo);
  fwString& line = m_values[kValidity];
  // AppendDate reads eight characters, so a shorter date is left out. Two full dates give
  // "2024.01.31 ~", a carriage return and "2025.01.31".
  if (m_validFrom.GetLength() >= 8) {
    AppendDate(m_validFrom, &line);
    line.Append(" ~\r");
  }
  if (m_validTo.GetLength() >= 8) AppendDate(m_validTo, &line);
  // A missing or short date counts as invalid, as ui_CertValidOn then answers false.
  const bool valid = IsValidToday(m_validFrom.GetString(), m_validTo.GetString(), today);
  m_values[kStatus] = uiAppContext::Text(valid ? kTextValid : kTextInvalid,
                                         valid ? "Valid Certificate." : "InValid Certificate.");
}
