// The "Page Info" screen (SCREEN_PAGE_INFO) of the active browser view: ten
// labelled rows (address, title, protocol, type, connection, referrer,
// size, modified, expires, certificate) and the "Certificate" soft key that
// opens the current certificate screen over it. Type and size come from a
// request of its own for the page's URL, answered from the network's cache;
// modified and expires from the main frame's header records; the rest from
// the view. The request is answered by the cache when it holds the page and
// by the network otherwise, so that type and size show for every page. The request's answers arrive later and show at the next paint.
// The screen factory keeps it in slot 1. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class IBase;
class ISession;
class uiCertificateInfoScreen;

class uiPageInfoScreen : public uiDialog {
 public:
  static constexpr int kRows = 10;
  enum Row { kAddress, kTitle, kProtocol, kType, kConnection, kReferrer, kSize, kModified, kExpires, kCertificate };
  static constexpr uint32_t kLayoutFirstLabel = 369;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr int32_t kRowHeight = 102;
  static constexpr int32_t kExtraPerWidth = 30;
  static constexpr int32_t kBaseContent = 510;
  static constexpr int32_t kLineHeight = 28;
  static constexpr int32_t kLineGap = 2;
  static constexpr int32_t kFontHeight = 28;
  static constexpr uint32_t kHeaderIcon = 71;
  static constexpr int32_t kCommandCertificate = 42;
  static constexpr int32_t kMenuClose = 97;
  // Network event kinds of the request.
  static constexpr uint32_t kEventBody = 7;
  static constexpr uint32_t kEventContent = 8;
  static constexpr uint32_t kEventTime = 9;


  uiPageInfoScreen();
  ~uiPageInfoScreen() override;                                             // 0
  void Destroy() override;                                                  // 1
  void OnLayoutChanged(uint32_t value) override;                           // 9
  fwResult OnPaint(const fwRect* update) override;                           // 13
  void OnActivate() override;                                               // 41
  fwResult OnCommand(int32_t commandId) override;                           // 42
  // 97 becomes command 6; every other command is not handled.
  virtual fwResult OnMenuCommand(int32_t command);

  // 0 for a null parent or when the dialog cannot be made; else 1.
  int Create(uiWindow* parent, const fwRect* rect);

  // The name of a scheme code, or "" past the table.
  static const char* SchemeName(int32_t code);
  // The type text of a content code.
  static const char* TypeText(uint32_t code);
  // The value of a row as the screen holds it (the view's rows as the last
  // paint read them).
  const char* Value(int row) const { return row >= 0 && row < kRows ? m_values[row].GetString() : ""; }
  const char* DateText() const { return m_date.GetString(); }
  int32_t Extra() const { return m_extra; }
  // A row's rectangles as painted (moved by the extra heights).
  fwRect LabelRect(int row) const;
  fwRect ValueRect(int row) const;
  // The lines the last paint drew for the address (0) or referrer (1).
  int32_t WrappedLines(int which) const { return m_wrapped[which]; }
  uiCertificateInfoScreen* CertificateScreen() const { return m_certificateScreen; }
  bool RequestRunning() const { return m_session != nullptr; }

  // Handles a network event of the request (as its callback does).
  void OnNetworkEvent(uint32_t kind, uintptr_t p1, uintptr_t p2);
  // Bytes of a body that the network could not store, and its end.
  void OnNetworkData(int32_t length);
  void OnNetworkClosed();

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  void Layout();
  void StartRequest(const char* url);
  // Submits a request of `kind` for the parsed URL; false when it could not.
  bool Submit(int32_t kind);
  void ReleaseRequest();
  void ShowSize(int32_t size);
  // The size of the stored body's file ("not used" for none).
  void ShowStoredSize();
  void FillHeaders(const char* url);
  void FillCertificate();
  int32_t Shift(int row) const;
  // The window row where the separator under a row begins.
  int32_t SeparatorLine(int row) const;
  // Draws a wrapped value: one line per run that fits the width.
  int32_t DrawWrapped(class uiPainter* painter, const fwRect& rect, const char* text);

  fwString m_values[kRows];
  fwString m_date;
  fwRect m_labels[kRows];
  fwRect m_valueRects[kRows];
  int32_t m_extra = 0;
  int32_t m_wrapped[2] = {0, 0};
  ISession* m_session = nullptr;  // one reference
  int32_t m_dataBytes = 0;
  uint8_t m_bodyStored = 0;
  fwString m_bodyPath;
  IBase* m_url = nullptr;         // one reference
  IBase* m_request = nullptr;     // one reference
  uiCertificateInfoScreen* m_certificateScreen = nullptr;  // owned
};
