// What the certificate screens share: the texts they make of certificate
// fields (hexadecimal bytes, validity dates, algorithm names), the trusted
// root files "/security/certtrustedca/eir_<8000 + n>.der" read through the
// middleware's file object and decoded by the crypto component's X.509
// object, and the names shown for roots and for the records of the view
// controller's certificate list. Nothing is kept between calls. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"

class ICertificate;
struct uiCertificateRecord;

// The trusted roots are numbered 0-144; root n lives in the file with the
// number 8000 + n.
constexpr int32_t UI_ROOT_FIRST_FILE = 8000;
constexpr int32_t UI_ROOT_COUNT = 145;

// The texts of a certificate record (uiCertificateRecord::texts), in the
// order the view controller keeps them.
constexpr int UI_CERT_TEXT_ISSUER = 0;
constexpr int UI_CERT_TEXT_SUBJECT = 1;
constexpr int UI_CERT_TEXT_VALID_FROM = 2;
constexpr int UI_CERT_TEXT_VALID_TO = 3;

// Every byte as two lower-case hexadecimal digits, one blank between bytes.
void ui_CertHexText(const uint8_t* bytes, uint32_t length, fwString* out);
// A validity text YYMMDDhhmmss... with "." before positions 2 and 4, " "
// before 6 and ":" before 8 and 10; copying stops at the source's end or
// when the output holds `limit` characters.
void ui_CertDateText(const char* source, uint32_t limit, fwString* out);
// The same date text in a 20-byte field, as the current-certificate screen
// shows it: at most 18 characters and one blank after them.
void ui_CertFieldDateText(const char* source, fwString* out);
// The name of a signature algorithm code: "UnKnown" for 0 and for codes
// above 8 (8 is SHA-256 with RSA).
const char* ui_CertAlgorithmName(uint32_t code);
// The root file's path for a root number.
void ui_RootCertificatePath(int32_t root, fwString* out);
// Reads the root file and decodes it into the certificate object: false
// when the file is missing or unreadable or its bytes do not decode.
bool ui_LoadRootCertificate(int32_t root, ICertificate* certificate);
// Whether the root file is there (it may still not decode).
bool ui_RootCertificateExists(int32_t root);
// One part of the certificate's subject or issuer name by its tag
// (CL_CERT_SUBJECT_CN, CL_CERT_ISSUER_O, ...): the text, empty when the
// name has no such part; false when it is empty.
bool ui_CertNameTag(ICertificate* certificate, int32_t tag, fwString* out);
// A certificate's own name: its subject's CN, else its O; false when it has
// neither.
bool ui_CertSubjectName(ICertificate* certificate, fwString* out);
// The name a list shows for root n: the subject name of its file; false
// when the file cannot be read.
bool ui_RootCertificateName(int32_t root, fwString* out);
// The root number a record names (the decimal number of its id minus
// 8000); -1 when its id is not a number.
int32_t ui_CertRecordRoot(const uiCertificateRecord* record);
// The name a list shows for a record: its root's name when its root is one
// of 0-144 and the file reads, else the record's issuer text.
void ui_CertRecordName(const uiCertificateRecord* record, fwString* out);
// Whether today (YYYYMMDD) lies between the first 8 characters of the two
// texts read as numbers, both ends included.
bool ui_CertValidOn(const char* start, const char* end, int32_t today);
// The current local date as YYYYMMDD.
int32_t ui_CertToday();

class uiWindow;

// The certificate list of the page the active browser view shows (its view
// controller's records), or null without an active view or controller.
const fwTypedList<uiCertificateRecord>* ui_ActiveCertificates();
// One soft key of a screen: its command (0 an empty item) and its label.
struct uiSoftKey {
  int32_t command;
  uint32_t textId;  // 0: no label
  const char* fallback;
};
// Puts the three soft keys on the main frame's command bar in screen mode,
// with the screen as the bar's owner and no filter, and redraws the bar.
void ui_ShowSoftKeys(uiWindow* owner, const uiSoftKey (&keys)[3]);
// The soft keys of a screen that offers only "Close" (command 6).
void ui_ShowCloseOnlyBar(uiWindow* owner);
// Shows a screen opened over another one: the main frame's command bar and
// the screen slide in together (300 ms).
void ui_ShowScreenWithSlide(uiWindow* screen);
