// The certificate detail screens (see uiCertDetailScreen.h).
#include "ui/screens/uiCertDetailScreen.h"

#include "crypto/clCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/fwEventIds.h"
#include "ui/app/view/uiWebView.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Fills the eight rows of a labelled certificate screen, either from a decoded certificate object
// or from a certificate record. Each Create first builds the dialog through CreateScreen and then
// runs FillFrom, which writes the texts into m_values for the inherited OnPaint to draw. The
// position in this table is the row number used to index m_values, so its order must match the Row
// enum. Key events of the panel are routed through OnEvent to OnDialogEvent, where releasing
// Delete destroys the screen.
constexpr uint32_t kLabels[8] = {740, 741, 742, 743, 744, 745, 746, 747};

// A single attribute's bytes into a fresh buffer (null when absent).
uint8_t* ReadAttribute(ICertificate* certificate, int32_t number, uint32_t* length) {
  *length = 0;
  // The size is asked for first, and the zeroed buffer has one byte more, so the bytes stay
  // zero-terminated when read as text. The caller must release the result with fw_Free.
  uint32_t size = 0;
  if (fw_Failed(certificate->GetAttributeSize(number, &size)) || size == 0) return nullptr;
  auto* bytes = static_cast<uint8_t*>(fw_AllocZero(size + 1));
  if (!bytes) return nullptr;
  uint32_t got = 0;
  if (fw_Failed(certificate->GetAttribute(number, bytes, size + 1, &got))) {
    fw_Free(bytes);
    return nullptr;
  }
  *length = got < size ? got : size;
  // The reported length is capped at the announced size: with size 4 and got 5, the caller sees 4.
  return bytes;
}

// An absent attribute reaches ui_CertHexText as null bytes with length 0.
void ReadHex(ICertificate* certificate, int32_t number, fwString* out) {
  uint32_t length = 0;
  uint8_t* bytes = ReadAttribute(certificate, number, &length);
  ui_CertHexText(bytes, length, out);
  fw_Free(bytes);
}

// Unlike ReadHex, an absent attribute skips the conversion and empties the text here.
void ReadDate(ICertificate* certificate, int32_t number, fwString* out) {
  uint32_t length = 0;
  uint8_t* bytes = ReadAttribute(certificate, number, &length);
  if (bytes) ui_CertDateText(reinterpret_cast<const char*>(bytes), length + 4, out);
  else out->Empty();
  fw_Free(bytes);
}

}  // namespace

// ------------------------------------------------------------ the base

uiCertDetailBase::uiCertDetailBase() : uiCertFieldScreen(8, kLabels) { m_shortenValues = true; }

uiCertDetailBase::~uiCertDetailBase() = default;

// Nothing of the object is touched after Destroy.
fwResult uiCertDetailBase::OnKeyUp(uint32_t key) {
  if (key != KC_DELETE) return UI_NOT_HANDLED;
  Destroy();
  return UI_HANDLED_SUCCESS;
}

fwResult uiCertDetailBase::OnEvent(const uiEvent& event) {
  // The window is tested for null first, so that an event without a window cannot match a null
  // m_panel.
  if ((event.Id() == EV_KEY_DOWN || event.Id() == EV_KEY_UP) && event.Window() && event.Window() == m_panel)
    return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

// Releases of other keys end here as not handled and do not reach uiDialog; other key presses do.
fwResult uiCertDetailBase::OnDialogEvent(const uiEvent& event) {
  if (event.Id() == EV_KEY_UP) {
    if (event.Key() == KC_DELETE) return OnKeyUp(event.Key());
    return UI_NOT_HANDLED;
  }
  // Delete acts on its release alone.
  if (event.Id() == EV_KEY_DOWN && event.Key() == KC_DELETE) return UI_NOT_HANDLED;
  return uiDialog::OnDialogEvent(event);
}

// ------------------------------------------------------------ the root

uiRootCertDetailScreen::uiRootCertDetailScreen() = default;

uiRootCertDetailScreen::~uiRootCertDetailScreen() = default;

// Answers 1 even when the certificate cannot be loaded; the rows are then empty. m_root must be
// set before LoadCertificate, which reads it, and stays unchanged when the dialog fails.
int uiRootCertDetailScreen::Create(uiWindow* parent, const fwRect* rect, int32_t root) {
  if (!CreateScreen(parent, rect, kTextTitle, "Root Certificate Info")) return 0;
  m_root = root;
  LoadCertificate();
  return 1;
}

void uiRootCertDetailScreen::LoadCertificate() {
  // The holder lives until the function ends, so the object outlasts FillFrom, which keeps only
  // texts.
  fwRef holder;
  ICertificate* certificate = nullptr;
  if (fw_CreateInstance(&holder, CL_CLSID_CERTIFICATE) && holder) certificate = holder.As<ICertificate>();
  FillFrom(certificate && ui_LoadRootCertificate(m_root, certificate) ? certificate : nullptr);
}

void uiRootCertDetailScreen::FillFrom(ICertificate* certificate) {
  // Emptied first, so a read that fails below cannot leave an earlier certificate's text.
  for (fwString& value : m_values) value.Empty();
  if (!certificate) return;
  int32_t version = 0;
  // X.509 counts versions from zero: a stored 2 is shown as "v3". When the read fails the row
  // stays empty.
  if (fw_Succeeded(certificate->GetVersion(nullptr, &version))) m_values[kVersion].Format("v%d", int(version + 1));
  ReadHex(certificate, CL_CERT_SERIAL, &m_values[kSerial]);
  // An unknown algorithm answers its code 0 with a failure: "UnKnown".
  int32_t algorithm = 0;
  certificate->GetSignatureAlgorithm(&algorithm);
  m_values[kAlgorithm] = ui_CertAlgorithmName(uint32_t(algorithm));
  ReadDate(certificate, CL_CERT_NOT_BEFORE, &m_values[kStartDate]);
  ReadDate(certificate, CL_CERT_NOT_AFTER, &m_values[kEndDate]);
  ui_CertNameTag(certificate, CL_CERT_ISSUER_O, &m_values[kIssuer]);
  ui_CertNameTag(certificate, CL_CERT_SUBJECT_O, &m_values[kSubject]);
  // The row shows the RSA modulus alone, not the whole key structure.
  ReadHex(certificate, CL_CERT_RSA_MODULUS, &m_values[kPublicKey]);
}

// ------------------------------------------------------------ the current

uiCertDetailScreen::uiCertDetailScreen() = default;

uiCertDetailScreen::~uiCertDetailScreen() = default;

// The record is read only during this call and its pointer is not kept.
int uiCertDetailScreen::Create(uiWindow* parent, const fwRect* rect, const uiCertificateRecord* record) {
  if (!CreateScreen(parent, rect, kTextTitle, "Current Certificate Info")) return 0;
  FillFrom(record);
  return 1;
}

void uiCertDetailScreen::FillFrom(const uiCertificateRecord* record) {
  for (fwString& value : m_values) value.Empty();
  if (!record) return;
  // The version is already text here, so no number is added as for a root; null becomes an empty
  // value.
  m_values[kVersion] = record->version ? record->version : "";
  ui_CertHexText(record->first, record->firstLength, &m_values[kSerial]);
  m_values[kAlgorithm] = ui_CertAlgorithmName(record->value);
  const char* issuer = record->texts[UI_CERT_TEXT_ISSUER];
  const char* subject = record->texts[UI_CERT_TEXT_SUBJECT];
  m_values[kIssuer] = issuer ? issuer : "";
  m_values[kSubject] = subject ? subject : "";
  // A missing date leaves its row as the loop above emptied it.
  if (record->texts[UI_CERT_TEXT_VALID_FROM])
    ui_CertFieldDateText(record->texts[UI_CERT_TEXT_VALID_FROM], &m_values[kStartDate]);
  if (record->texts[UI_CERT_TEXT_VALID_TO])
    ui_CertFieldDateText(record->texts[UI_CERT_TEXT_VALID_TO], &m_values[kEndDate]);
  ui_CertHexText(record->second, record->secondLength, &m_values[kPublicKey]);
}
