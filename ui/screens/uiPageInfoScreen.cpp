// The page information screen (see uiPageInfoScreen.h).
#include "ui/screens/uiPageInfoScreen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwIStorageFile.h"
#include "framework/fwObject.h"
#include "framework/fwTypes.h"
#include "framework/fwWrappers.h"
#include "framework/ids/nwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/screens/uiCertificateInfoScreen.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Label texts of the rows, in order.
constexpr uint32_t kLabels[uiPageInfoScreen::kRows] = {217, 160, 218, 326, 219, 220, 328, 330, 221, 222};
constexpr uint32_t kTextTitle = 56;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextSecured = 331;
constexpr uint32_t kTextNotSecured = 332;
constexpr uint32_t kTextNotUsed = 333;
constexpr uint32_t kTextNotSpecified = 229;
constexpr uint32_t kTextCertificate = 227;
constexpr uint32_t kTextClose = 5;
// Position of "HTTPS" in kSchemeNames; the two must agree, since StartRequest compares the scheme
// code with this and shows the name from the table.
constexpr int32_t kSchemeHttps = 2;
// The request: from the cache when it holds the page, else from the
// network (a request of the cache alone would leave a page it does not hold
// without type and size).
constexpr int32_t kRequestCacheFirst = 1;
constexpr uint32_t kLabelColour = 0x191919;
constexpr uint32_t kValueColour = 0x787878;
// The row separator: left cap, stretched middle (metric 54 wide), right cap.
constexpr uint32_t kSeparator[3] = {359, 360, 361};
constexpr uint32_t kMetricSeparator = 54;
constexpr int32_t kSeparatorLeft = 8;


// Indexed by the code IUrl::GetSchemeCode returns, so the order is the meaning: code 2 shows
// "HTTPS". A name inserted in the middle would shift the ones after it.
const char* const kSchemeNames[13] = {"NONE", "UNKOWN", "HTTPS", "HTTP", "FTP", "FILE",   "TELNET",
                                      "HISTIRY", "TEL",  "PUSH",  "CID",  "EFI", "DATA"};

// Content codes as the kEventContent event brings them, each with its text id and a fallback. The
// codes have gaps, so TypeText searches the table instead of indexing it.
const struct {
  uint32_t code;
  uint32_t text;
  const char* fallback;
} kTypes[] = {{4097, 334, "CSS Document"}, {4098, 335, "HTML Document"}, {4099, 336, "TXT Document"},
              {4102, 337, "XML Document"}, {4105, 338, "WML Document"},  {4106, 339, "WMLS Document"}};

// Without an active view the result is empty; Create still goes on and hands the empty string to
// the request and the header search.
fwString ActiveUrl() {
  fwString url;
  if (uiBrowser* view = ui_ActiveBrowser()) view->GetUrl(&url);
  return url;
}

// The context is the screen's own pointer, which Submit puts into the session's callbacks.
uiPageInfoScreen* ScreenOf(uintptr_t context) { return reinterpret_cast<uiPageInfoScreen*>(context); }

// Fills the callback slots whose notices the screen does not use.
void Ignore(uintptr_t) {}
// The bytes themselves are not kept; the length alone is counted, for a body that is not stored in
// a file.
void OnData(uintptr_t context, int32_t length, const uint8_t*) {
  if (uiPageInfoScreen* screen = ScreenOf(context)) screen->OnNetworkData(length);
}
void OnClosed(uintptr_t context) {
  if (uiPageInfoScreen* screen = ScreenOf(context)) screen->OnNetworkClosed();
}
uint32_t OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t) {
  if (uiPageInfoScreen* screen = ScreenOf(context)) screen->OnNetworkEvent(kind, p1, p2);
  return FW_OK;
}

}  // namespace

uiPageInfoScreen::uiPageInfoScreen() = default;

// Destroy ends the certificate screen but keeps the pointer, so the object is still there to be
// deleted afterwards.
uiPageInfoScreen::~uiPageInfoScreen() {
  uiPageInfoScreen::Destroy();
  delete m_certificateScreen;
  m_certificateScreen = nullptr;
}

const uiScreenMaker uiPageInfoScreen::kMaker = {ui_MakeScreen<uiPageInfoScreen>, nullptr};

// Codes below 0 or past the table, such as 13, give "" instead of reading outside it.
const char* uiPageInfoScreen::SchemeName(int32_t code) {
  return code >= 0 && code < int32_t(sizeof kSchemeNames / sizeof kSchemeNames[0]) ? kSchemeNames[code] : "";
}

// A code that is not in kTypes gives the "not used" text, so the type row is not left blank once
// the event has come.
const char* uiPageInfoScreen::TypeText(uint32_t code) {
  for (const auto& t : kTypes) {
    if (t.code == code) return uiAppContext::Text(t.text, t.fallback);
  }
  return uiAppContext::Text(kTextNotUsed, "not used");
}

// Fails before anything is requested when the parent is null or the dialog cannot be made. After
// that a request that cannot be submitted does not fail the screen: its rows of type and size stay
// blank.
int uiPageInfoScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent) return 0;
  const int32_t header = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, header, uiAppContext::Text(kTextTitle, "Page Info"), 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  if (m_panel) m_panel->AddListener(this);
  // The font is set before Layout, which measures the address to find out how far the rows below
  // it move.
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  const fwString url = ActiveUrl();
  Layout();
  StartRequest(url.GetString());
  FillCertificate();
  FillHeaders(url.GetString());
  return 1;
}

// ------------------------------------------------------------ values

void uiPageInfoScreen::StartRequest(const char* url) {
  // Both rows are emptied first because the end of the method takes an empty connection row as the
  // sign that the page is not secured.
  m_values[kProtocol].Empty();
  m_values[kConnection].Empty();
  fwRef urlObject;
  int32_t scheme = 0;
  if (fw_CreateInstance(&urlObject, CLSID_NW_URL) && urlObject) {
    auto* parsed = urlObject.As<IUrl>();
    // A URL that cannot be parsed counts as scheme 0 and shows "NONE"; the request is still tried
    // with it.
    if (fw_Failed(parsed->Parse(url ? url : "")) || fw_Failed(parsed->GetSchemeCode(&scheme))) scheme = 0;
    m_values[kProtocol] = SchemeName(scheme);
    if (scheme == kSchemeHttps) m_values[kConnection] = uiAppContext::Text(kTextSecured, "Secured");
    // The reference passes to m_url before Submit, which needs it there; ReleaseRequest gives it
    // back.
    m_url = urlObject.Detach();
    Submit(kRequestCacheFirst);
  }
  // Also reached when the URL object could not be made, so the connection row gets a text in that
  // case too.
  if (m_values[kConnection].IsEmpty()) m_values[kConnection] = uiAppContext::Text(kTextNotSecured, "Not Secured");
}

// The new request and session are both made and checked before a member changes, so a failure up
// to there leaves the earlier state as it was.
bool uiPageInfoScreen::Submit(int32_t kind) {
  fwRef request, session;
  if (!m_url || !fw_CreateInstance(&request, CLSID_NW_REQUEST) || !request ||
      fw_Failed(request.As<IRequest>()->Init(m_url, nullptr, kind, nullptr, 0)) ||
      !fw_CreateInstance(&session, CLSID_NW_SESSION) || !session) {
    return false;
  }
  // The session gets a bare pointer to this screen, so it has to be cancelled before the screen
  // goes; Destroy does that through ReleaseRequest.
  const nwSessionCallbacks callbacks = {Ignore, OnData, Ignore, Ignore, ::OnEvent, OnClosed,
                                        reinterpret_cast<uintptr_t>(this)};
  if (m_request) m_request->Release();
  m_request = request.Detach();
  m_session = static_cast<ISession*>(session.Detach());
  // Cleared before the submit, so that nothing a callback counts or stores is wiped after it.
  m_dataBytes = 0;
  m_bodyStored = 0;
  if (fw_Succeeded(m_session->SubmitRequestWithValue(m_request, &callbacks, 0))) return true;
  // A refused session is dropped at once, which makes RequestRunning() false; the request object
  // stays in m_request until the next Submit or ReleaseRequest.
  m_session->Release();
  m_session = nullptr;
  return false;
}

void uiPageInfoScreen::ReleaseRequest() {
  // The member is cleared before Cancel, so code that runs during the cancel already sees no
  // running request. The local pointer keeps the reference until Release.
  if (ISession* session = m_session) {
    m_session = nullptr;
    session->Cancel();
    session->Release();
  }
  // Goes over the addresses of the members, so that they are set to null as well as released and a
  // second call finds nothing to release.
  for (IBase** object : {&m_url, &m_request}) {
    if (*object) (*object)->Release();
    *object = nullptr;
  }
}

void uiPageInfoScreen::OnNetworkData(int32_t length) {
  // The limit is tested by subtraction because the sum itself could overflow. With a length of
  // 100, the count is raised while it is at most INT32_MAX - 100; a block that would pass the
  // limit is left out.
  if (length > 0 && m_dataBytes <= INT32_MAX - length) m_dataBytes += length;
}

void uiPageInfoScreen::OnNetworkClosed() {
  // The stored body is whole now; a body the network could not store is
  // as long as what arrived.
  if (m_bodyStored) {
    // The file is measured again here, since the size shown when the body event came may have been
    // that of a file still being written.
    ShowStoredSize();
  } else if (m_dataBytes > 0) {
    ShowSize(m_dataBytes);
  }
}

void uiPageInfoScreen::ShowSize(int32_t size) {
  // Zero stands for an unknown size as well as an empty body, and both show as "not used".
  if (size > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%d Bytes", int(size));
    m_values[kSize] = text;
  } else {
    m_values[kSize] = uiAppContext::Text(kTextNotUsed, "not used");
  }
}

void uiPageInfoScreen::ShowStoredSize() {
  // Stays 0 when there is no path, the file object cannot be made, or opening or measuring fails;
  // ShowSize then writes "not used".
  int32_t size = 0;
  fwRef holder;
  if (!m_bodyPath.IsEmpty() && fw_CreateInstance(&holder, CLSID_STORAGE_FILE) && holder) {
    auto* file = holder.As<IStorageFile>();
    if (fw_Succeeded(file->Open(m_bodyPath.GetString(), STG_OPEN_READ))) {
      if (fw_Failed(file->GetSize(&size))) size = 0;
      file->Close();
    }
  }
  ShowSize(size);
}

void uiPageInfoScreen::OnNetworkEvent(uint32_t kind, uintptr_t p1, uintptr_t p2) {
  switch (kind) {
    case kEventBody:
      // From now on the stored file decides the size, and OnNetworkClosed ignores the counted
      // bytes. For this event p1 is the path of the file as text; null becomes an empty path.
      m_bodyStored = 1;
      m_bodyPath = reinterpret_cast<const char*>(p1) ? reinterpret_cast<const char*>(p1) : "";
      ShowStoredSize();
      break;
    // This event carries its value, the content code, in p2, where the other two use p1.
    case kEventContent: m_values[kType] = TypeText(uint32_t(p2)); break;
    case kEventTime: {
      const intptr_t seconds = intptr_t(p1);
      fwDateTime date = {};
      if (seconds > 0 && seconds <= intptr_t(UINT32_MAX) &&
          fw_Succeeded(fw_SecondsToLocalDate(uint32_t(seconds), &date))) {
        char text[32];
        // The month is counted from 0 and the year from 1900: day 5, month 2, year 124 becomes
        // "05-03-2024".
        std::snprintf(text, sizeof text, "%02d-%02d-%d", int(date.day), int(date.month) + 1, int(date.year) + 1900);
        m_date = text;
      } else {
        m_date = "No Information";
      }
      break;
    }
    default: break;
  }
}

void uiPageInfoScreen::FillCertificate() {
  m_values[kCertificate].Empty();
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  // The name comes from the last record of the list; with a null or empty list the row stays
  // blank.
  if (records && records->GetCount() > 0) ui_CertRecordName(records->PeekLast(), &m_values[kCertificate]);
}

void uiPageInfoScreen::FillHeaders(const char* url) {
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame || !url) return;
  // The first record whose URL matches exactly, letter case included, fills both rows. Without a
  // match they keep what they had, which is blank on a new screen.
  for (uint32_t i = 0; i < frame->ExpiryRecordCount(); ++i) {
    const uiExpiryRecord* record = frame->ExpiryRecordAt(i);
    if (!record || std::strcmp(record->url.GetString(), url) != 0) continue;
    const char* unspecified = uiAppContext::Text(kTextNotSpecified, "Not specified");
    m_values[kExpires] = record->expires.IsEmpty() ? unspecified : record->expires.GetString();
    m_values[kModified] = record->lastModified.IsEmpty() ? unspecified : record->lastModified.GetString();
    return;
  }
}

// ------------------------------------------------------------ layout

void uiPageInfoScreen::Layout() {
  for (int r = 0; r < kRows; ++r) {
    // Label and value rectangles alternate in the layout table: row 0 takes 369 and 370, row 2
    // takes 373 and 374, row 9 takes 387 and 388.
    m_labels[r] = ui_LayoutRect(kLayoutFirstLabel + 2 * uint32_t(r));
    m_valueRects[r] = ui_LayoutRect(kLayoutFirstLabel + 2 * uint32_t(r) + 1);
  }
  const fwString url = ActiveUrl();
  fwSize size(0, 0);
  {
    // The painter serves the measuring alone and is gone at the end of the block, before the
    // panel's content size changes.
    uiPainter painter(this);
    painter.MeasureText(url.GetString(), &size);
  }
  const int32_t width = m_valueRects[kAddress].Width();
  // Whole widths are counted, and each adds the height of one more line (28 and a gap of 2). A
  // text 900 wide in a row 400 wide gives 900 / 400 = 2, so 60 pixels; one 350 wide gives 0. A
  // zero width is not divided by.
  m_extra = width > 0 ? size.width / width * kExtraPerWidth : 0;
  // The content ends a pixel below the last value.
  if (m_panel) m_panel->SetContentSize(m_clientRect.Width(), SeparatorLine(kRows - 1) + 1 - m_clientRect.top);
}

// A row's separator lies right under its value (102 pixels a row in the
// reference layouts, 1020 and twice the extra height in all), moved as the
// rows below a wrapped value are: it follows the rows' rectangles, which
// grow with the screen, so that no line runs through a value and the last
// row can be scrolled into view.
int32_t uiPageInfoScreen::SeparatorLine(int row) const { return m_valueRects[row].bottom + Shift(row + 1); }

// The sum of the extra heights above a row. With m_extra 60, the address moves by 0, title to
// referrer by 60, and size to certificate by 120. SeparatorLine asks for row + 1, to include the
// row's own growth.
int32_t uiPageInfoScreen::Shift(int row) const {
  return (row > kAddress ? m_extra : 0) + (row > kReferrer ? m_extra : 0);
}

// In content coordinates, without the scroll position; OnPaint takes that off.
fwRect uiPageInfoScreen::LabelRect(int row) const {
  fwRect r = m_labels[row];
  r.OffsetRect(0, Shift(row));
  return r;
}

fwRect uiPageInfoScreen::ValueRect(int row) const {
  fwRect r = m_valueRects[row];
  r.OffsetRect(0, Shift(row));
  return r;
}

void uiPageInfoScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  ui_SetWindowRect(this, &rect);
  // Called for its soft keys, which are put up again for the new layout.
  OnActivate();
  Layout();
  uiDialog::OnLayoutChanged(value);
}

// ------------------------------------------------------------ commands

void uiPageInfoScreen::OnActivate() {
  // The certificate list is read at each activation, so the "Certificate" key appears when there
  // is a record to show; otherwise Close is the one key.
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  const bool certificates = records && records->GetCount() > 0;
  if (certificates) {
    ui_ShowSoftKeys(this, {{kCommandCertificate, kTextCertificate, "Certificate"}, {0, 0, ""},
                           {UI_COMMAND_CLOSE_BACK, kTextClose, "Close"}});
  } else {
    ui_ShowCloseOnlyBar(this);
  }
}

fwResult uiPageInfoScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandCertificate: {
      // An earlier certificate screen is still allocated even after it was closed, as this screen
      // deletes it here or in its destructor. The member is cleared first, so it does not point at
      // an object being deleted.
      if (uiCertificateInfoScreen* old = m_certificateScreen) {
        m_certificateScreen = nullptr;
        old->Destroy();
        delete old;
      }
      auto* screen = new (std::nothrow) uiCertificateInfoScreen();
      if (!screen) return UI_HANDLED_SUCCESS;
      const fwRect rect = ui_LayoutRect(kLayoutScreen);
      // The member is set after a successful Create, so CertificateScreen() does not return a
      // half-made screen. A failure counts as handled and opens nothing.
      if (!screen->Create(m_panel, &rect)) {
        delete screen;
        return UI_HANDLED_SUCCESS;
      }
      m_certificateScreen = screen;
      screen->Show(1, 1, 0);
      screen->Redraw();
      return UI_HANDLED_SUCCESS;
    }
    case UI_COMMAND_CLOSE_BACK:
      // Closes the window and ends the request but does not delete this object.
      Destroy();
      return UI_HANDLED_SUCCESS;
    default: return UI_HANDLED_SUCCESS;
  }
}

fwResult uiPageInfoScreen::OnMenuCommand(int32_t command) {
  if (command != kMenuClose) return UI_NOT_HANDLED;
  return OnCommand(UI_COMMAND_CLOSE_BACK);
}

void uiPageInfoScreen::Destroy() {
  // Skipped when the window was not made or is already destroyed, as when the destructor calls
  // Destroy after the user closed the screen.
  if (m_native && m_state != UISTATE_DESTROYED) ui_CloseScreenToBrowser();
  // The certificate screen has this screen's panel as its parent, so it goes before the panel
  // does; the request ends before the base class takes the window down.
  if (m_certificateScreen) m_certificateScreen->Destroy();
  ReleaseRequest();
  uiDialog::Destroy();
}

// ------------------------------------------------------------ painting

int32_t uiPageInfoScreen::DrawWrapped(uiPainter* painter, const fwRect& rect, const char* text) {
  // A null or empty text draws nothing and returns 0 lines.
  const size_t length = text ? std::strlen(text) : 0;
  const int32_t width = rect.Width();
  fwRect line(rect.left, rect.top, rect.right, rect.top + kLineHeight);
  int32_t lines = 0;
  size_t start = 0;
  while (start < length) {
    // The run grows by whole characters while it fits the width.
    size_t end = start;
    while (end < length) {
      // Steps over a whole UTF-8 character, so that a line break does not cut one in two.
      const size_t next = end + ui_Utf8CharLength(text + end, length - end);
      fwString run;
      run.Append(text + start, int32_t(next - start));
      fwSize size(0, 0);
      painter->MeasureText(run.GetString(), &size);
      // The second condition lets a line hold at least one character even when that is wider than
      // the rectangle; without it start would not advance and the outer loop would not end.
      if (size.width > width && end > start) break;
      end = next;
    }
    fwString run;
    run.Append(text + start, int32_t(end - start));
    painter->DrawTextAligned(&line, run.GetString(), kValueColour, 1);
    ++lines;
    // A step of 28 + 2 = 30 pixels, the same as kExtraPerWidth, by which Layout moves the rows
    // below.
    line.OffsetRect(0, kLineHeight + kLineGap);
    start = end;
  }
  return lines;
}

fwResult uiPageInfoScreen::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  int32_t scrollX = 0, scrollY = 0;
  if (m_panel) m_panel->GetScrollPosition(&scrollX, &scrollY);
  ICanvas* canvas = painter.Canvas();
  fwRect client = m_clientRect;
  // Keeps rows that are partly scrolled out from being drawn outside the client area; the clip is
  // lifted again at the end.
  if (canvas) canvas->SetClipRect(&client);
  // The rows' separators, moved as the rows above them grew.
  const fwSize left = uiAppContext::ImageSize(kSeparator[0]);
  const fwSize middle = uiAppContext::ImageSize(kSeparator[1]);
  const int32_t middleWidth = ui_LayoutMetric(kMetricSeparator);
  for (int r = 0; r < kRows; ++r) {
    const int32_t y = SeparatorLine(r) - scrollY;
    painter.DrawImage(kSeparator[0], kSeparatorLeft, y, 0, 0, 255);
    painter.DrawImageStretched(kSeparator[1], kSeparatorLeft + left.width, y, middleWidth, middle.height, 255);
    painter.DrawImage(kSeparator[2], kSeparatorLeft + left.width + middleWidth, y, 0, 0, 255);
  }
  // The view's rows are read at every paint.
  if (uiBrowser* view = ui_ActiveBrowser()) {
    // Read straight into the rows, so Value() returns what the last paint saw. Without a view the
    // earlier texts stay.
    view->GetUrl(&m_values[kAddress]);
    view->GetTitle(&m_values[kTitle]);
    view->GetReferer(&m_values[kReferrer]);
  }
  if (m_values[kTitle].IsEmpty()) m_values[kTitle] = uiAppContext::Text(kTextUntitled, "Untitled");
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  for (int r = 0; r < kRows; ++r) {
    fwRect label = LabelRect(r);
    label.OffsetRect(0, -scrollY);
    painter.DrawTextAligned(&label, uiAppContext::Text(kLabels[r], ""), kLabelColour, 1);
    fwRect value = ValueRect(r);
    value.OffsetRect(0, -scrollY);
    if (r == kAddress || r == kReferrer) {
      m_wrapped[r == kAddress ? 0 : 1] = DrawWrapped(&painter, value, m_values[r].GetString());
    } else if (r == kTitle) {
      // A copy is shortened, so that the row itself keeps the full title.
      fwString shown = m_values[r];
      ui_EllipsizeText(&shown, &painter, value.Width());
      painter.DrawTextAligned(&value, shown.GetString(), kValueColour, 1);
    } else {
      painter.DrawTextAligned(&value, m_values[r].GetString(), kValueColour, 1);
    }
  }
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}
