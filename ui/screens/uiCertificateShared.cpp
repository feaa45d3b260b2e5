// The certificate screens' shared texts, root files and records (see
// uiCertificateShared.h).
#include "ui/screens/uiCertificateShared.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "crypto/clCertificate.h"
#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwTypes.h"
#include "framework/fwWrappers.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialog.h"

namespace {

// Codes 0-7 as the device names them; 8, SHA-256 with RSA (the signature of
// most roots of today), read by the certificate reader as well.
constexpr const char* kAlgorithmNames[9] = {"UnKnown",      "RSA",          "MD5 with RSA",  "SH1 with RSA",
                                            "MD2 with RSA", "PKCS7 Signed", "DSA",           "DAS with SHA1",
                                            "SHA256 with RSA"};
// The largest root file read (a root certificate is a few kilobytes).
constexpr int32_t kMaxRootFile = 1 << 20;
// The label of the "Close" soft key.
constexpr uint32_t kTextClose = 5;
// Seek origins of the middleware's file object.
constexpr int kSeekStart = 1;
constexpr int kSeekEnd = 2;

// The separator written before a source position of a date text, or 0.
char SeparatorBefore(uint32_t position) {
  // Positions count source characters, not output: "240131120000Z" becomes "24.01.31 12:00:00Z",
  // which is 18 characters.
  switch (position) {
    case 2:
    case 4: return '.';
    case 6: return ' ';
    case 8:
    case 10: return ':';
    default: return 0;
  }
}

}  // namespace

// The bytes 0x0a and 0xff give "0a ff", high half first. Null bytes or a length of 0 leave the
// output empty.
void ui_CertHexText(const uint8_t* bytes, uint32_t length, fwString* out) {
  static const char kDigits[] = "0123456789abcdef";
  out->Empty();
  for (uint32_t i = 0; bytes && i < length; ++i) {
    const char pair[3] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15], 0};
    if (i > 0) out->Append(" ");
    out->Append(pair);
  }
}

namespace {

// A date from 2050 on comes in the four-digit-year form (14 digits before the
// zone): it is shown with its last two year digits, as the others are, so
// the two century digits are passed over.
uint32_t CenturyDigits(const char* source) {
  // Counts the leading digits only: "20500131120000Z" has 14 and gives 2, while "240131120000Z"
  // has 12 and gives 0.
  size_t digits = 0;
  while (source && source[digits] >= '0' && source[digits] <= '9') ++digits;
  return digits >= 14 ? 2 : 0;
}

}  // namespace

void ui_CertDateText(const char* source, uint32_t limit, fwString* out) {
  out->Empty();
  if (!source) return;
  const uint32_t century = CenturyDigits(source);
  source += century;
  // Skipped century digits are charged to the limit, which stops at 0 because an unsigned
  // subtraction would wrap. A limit of 20 on a 14-digit date therefore leaves 18 characters of
  // output.
  limit = limit > century ? limit - century : 0;
  for (uint32_t i = 0; source[i] && uint32_t(out->GetLength()) < limit; ++i) {
    if (const char separator = SeparatorBefore(i)) {
      out->Append(&separator, 1);
      // The separator itself may use up the last place: a limit of 3 turns "240131" into "24.".
      if (uint32_t(out->GetLength()) >= limit) break;
    }
    out->Append(&source[i], 1);
  }
}

void ui_CertFieldDateText(const char* source, fwString* out) {
  // Each character is followed by a blank that the next one overwrites; the
  // field holds 18 characters, the last blank and the end.
  ui_CertDateText(source, 18 + CenturyDigits(source), out);
  // Added even when the date text is empty, so a null source gives a single blank.
  out->Append(" ");
}

const char* ui_CertAlgorithmName(uint32_t code) {
  // The code is unsigned, so one comparison covers the whole table range.
  return code < std::size(kAlgorithmNames) ? kAlgorithmNames[code] : kAlgorithmNames[0];
}

void ui_RootCertificatePath(int32_t root, fwString* out) {
  // Root 0 gives eir_8000.der and root 144 gives eir_8144.der. The number is not checked here; the
  // functions that open the file check it first.
  out->Format("/security/certtrustedca/eir_%d.der", int(UI_ROOT_FIRST_FILE + root));
}

bool ui_LoadRootCertificate(int32_t root, ICertificate* certificate) {
  if (!certificate || root < 0 || root >= UI_ROOT_COUNT) return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return false;
  auto* file = holder.As<IFile>();
  fwString path;
  ui_RootCertificatePath(root, &path);
  if (fw_Failed(file->Open(path.GetString(), "rb"))) return false;
  int32_t size = 0;
  uint8_t* bytes = nullptr;
  uint32_t read = 0;
  // The size comes from seeking to the end and asking the position, then the file is wound back
  // for reading. The chain stops at the first failure, and the size bounds hold before the size is
  // cast and allocated.
  bool ok = fw_Succeeded(file->Seek(kSeekEnd, 0)) && fw_Succeeded(file->Tell(&size)) && size > 0 &&
            size <= kMaxRootFile && fw_Succeeded(file->Seek(kSeekStart, 0));
  if (ok) bytes = static_cast<uint8_t*>(fw_AllocZero(uint32_t(size)));
  // A short read counts as failure, so a partly read file is never decoded.
  ok = ok && bytes && fw_Succeeded(file->Read(bytes, uint32_t(size), &read)) && read == uint32_t(size);
  // Reached on success and failure alike once Open has worked; decoding needs only the bytes in
  // memory.
  file->Close();
  ok = ok && fw_Succeeded(certificate->Load(bytes, size));
  fw_Free(bytes);
  return ok;
}

// Opens the file for reading and closes it again without looking at its contents, so an empty or
// damaged file still counts as present.
bool ui_RootCertificateExists(int32_t root) {
  if (root < 0 || root >= UI_ROOT_COUNT) return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return false;
  auto* file = holder.As<IFile>();
  fwString path;
  ui_RootCertificatePath(root, &path);
  if (fw_Failed(file->Open(path.GetString(), "rb"))) return false;
  file->Close();
  return true;
}

// Asks for the size first, then fetches the text into a buffer of its own. The certificate must
// not be null; ui_CertSubjectName checks that for its callers.
bool ui_CertNameTag(ICertificate* certificate, int32_t tag, fwString* out) {
  out->Empty();
  uint32_t size = 0;
  if (fw_Failed(certificate->GetAttributeSize(tag, &size)) || size == 0) return false;
  // The extra zeroed byte gives strlen an end to find when the attribute has none of its own: 5
  // bytes of text get a buffer of 6.
  auto* buffer = static_cast<uint8_t*>(fw_AllocZero(size + 1));
  if (!buffer) return false;
  uint32_t got = 0;
  const bool ok = fw_Succeeded(certificate->GetAttribute(tag, buffer, size + 1, &got)) && got > 0;
  if (ok) out->Append(reinterpret_cast<const char*>(buffer), int(std::strlen(reinterpret_cast<char*>(buffer))));
  fw_Free(buffer);
  // A text that starts with a zero byte comes out empty and so counts as absent.
  return ok && !out->IsEmpty();
}

bool ui_CertSubjectName(ICertificate* certificate, fwString* out) {
  if (!certificate) return false;
  // The O part is asked for only when the CN fails, and ui_CertNameTag empties the output each
  // time, so the two never mix.
  return ui_CertNameTag(certificate, CL_CERT_SUBJECT_CN, out) || ui_CertNameTag(certificate, CL_CERT_SUBJECT_O, out);
}

bool ui_RootCertificateName(int32_t root, fwString* out) {
  out->Empty();
  fwRef holder;
  if (!fw_CreateInstance(&holder, CL_CLSID_CERTIFICATE) || !holder) return false;
  auto* certificate = holder.As<ICertificate>();
  // The file has to be loaded before the name can be asked for; the certificate object lasts only
  // for this call.
  return ui_LoadRootCertificate(root, certificate) && ui_CertSubjectName(certificate, out);
}

int32_t ui_CertRecordRoot(const uiCertificateRecord* record) {
  if (!record) return -1;
  int32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = record->id[i];
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  // Only the first four characters count: "8003" gives 3 and "7999" gives -1, but "0001" gives
  // -7999. Callers must therefore test the whole range and not just compare with -1.
  return number - UI_ROOT_FIRST_FILE;
}

void ui_CertRecordName(const uiCertificateRecord* record, fwString* out) {
  out->Empty();
  if (!record) return;
  const int32_t root = ui_CertRecordRoot(record);
  // A root outside the range or a file without a readable name falls through to the issuer text.
  // Each call for a known root reads and decodes its file again.
  if (root >= 0 && root < UI_ROOT_COUNT && ui_RootCertificateName(root, out)) return;
  const char* issuer = record->texts[UI_CERT_TEXT_ISSUER];
  *out = issuer ? issuer : "";
}

bool ui_CertValidOn(const char* start, const char* end, int32_t today) {
  auto first8 = [](const char* text, int32_t* value) {
    if (!text || std::strlen(text) < 8) return false;
    // Nine zeroed bytes leave a terminator after the eight copied ones, so atoi stops there and
    // ignores any time that follows.
    char digits[9] = {};
    std::memcpy(digits, text, 8);
    *value = int32_t(std::atoi(digits));
    return true;
  };
  int32_t from = 0, to = 0;
  if (!first8(start, &from) || !first8(end, &to)) return false;
  // Year, month and day in that order make plain integers compare as dates: 20240131 is below
  // 20240201.
  return from <= today && today <= to;
}

int32_t ui_CertToday() {
  uint32_t seconds = 0;
  fwDateTime date = {};
  // A failed clock gives 0, which lies before any real start date, so certificates are then judged
  // not valid.
  if (fw_Failed(fw_GetCurrentTime(&seconds)) || fw_Failed(fw_SecondsToLocalDate(seconds, &date))) return 0;
  char text[40];
  // The year counts from 1900 and the month from 0: year 124, month 0 and day 31 give 20240131.
  std::snprintf(text, sizeof text, "%d%02d%02d", int(date.year) + 1900, int(date.month) + 1, int(date.day));
  return int32_t(std::atoi(text));
}

const fwTypedList<uiCertificateRecord>* ui_ActiveCertificates() {
  uiBrowser* view = ui_ActiveBrowser();
  if (!view || !view->Controller()) return nullptr;
  // Points into the controller's own list, so callers fetch it anew for each use instead of
  // keeping it.
  return &view->Controller()->Certificates();
}

void ui_ShowSoftKeys(uiWindow* owner, const uiSoftKey (&keys)[3]) {
  uiMainFrame* frame = uiMainFrame::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  for (int i = 0; i < 3; ++i) {
    // Empty keys are inserted too, which keeps each key at its own index from 0 to 2.
    uiCommandItem item = ui_CommandItem(keys[i].command, keys[i].textId, keys[i].fallback);
    bar->InsertItem(i, &item);
  }
  bar->owner = owner;
  bar->filter = nullptr;
  bar->Redraw();
  bar->bubbleEnabled = 0;
  bar->mode = 1;
}

void ui_ShowCloseOnlyBar(uiWindow* owner) {
  // The two empty items hold the first places, so "Close" lands in the third.
  ui_ShowSoftKeys(owner, {{0, 0, ""}, {0, 0, ""}, {UI_COMMAND_CLOSE_BACK, kTextClose, "Close"}});
}

void ui_ShowScreenWithSlide(uiWindow* screen) {
  if (!screen) return;
  uiMainFrame* frame = uiMainFrame::Current();
  // The transition is begun before the screen is shown, and both slides are added before it runs,
  // so they move as one. Without a main frame or command bar the screen slides alone.
  ui_BeginTransition(0);
  screen->Show(1, 1, 1);
  if (frame && frame->CommandBar()) ui_AddSlideTransition(frame->CommandBar(), UIDIR_LEFT, 0, UITRANSITION_MS);
  ui_AddSlideTransition(screen, UIDIR_LEFT, 0, UITRANSITION_MS);
  ui_RunTransition(1);
}
