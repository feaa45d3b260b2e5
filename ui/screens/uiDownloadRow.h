// A row of the downloads screen: a file icon chosen by the file's kind with
// the first three letters of its extension drawn over it as small letter
// images, the file name, and, when the owner shows them, two action buttons
// (the first one only in touch use, while the main frame's key-mode flag is
// clear). The row reports which part lies under a point (HitTest): 0 the
// body, 2 the first button, 4 the second; -1 outside. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListRow.h"

// File kinds the owner gives.
constexpr int32_t UIDL_KIND_OTHER = 0;
constexpr int32_t UIDL_KIND_TEXT = 1;
constexpr int32_t UIDL_KIND_VIDEO = 2;
constexpr int32_t UIDL_KIND_AUDIO = 3;
constexpr int32_t UIDL_KIND_IMAGE = 4;
constexpr int32_t UIDL_KIND_WIDGET = 5;
constexpr int32_t UIDL_KIND_ARCHIVE = 6;
constexpr int32_t UIDL_KIND_FOLDER = 7;

// The parts of a download row (HitTest).
constexpr int32_t UIDL_PART_NONE = -1;
constexpr int32_t UIDL_PART_BODY = 0;
constexpr int32_t UIDL_PART_FIRST_BUTTON = 2;
constexpr int32_t UIDL_PART_SECOND_BUTTON = 4;

class uiDownloadRow : public uiListRow {
 public:
  // The extension keeps at most this many characters.
  static constexpr int32_t kMaxExtension = 16;
  // The label draws at most this many bytes of the extension.
  static constexpr int32_t kLabelBytes = 3;

  // A row for the file name (UTF-8) of a kind (UIDL_KIND_*; other values
  // draw as "other"); the user data word is the owner's record.
  uiDownloadRow(const char* fileName, int32_t fileKind, uintptr_t userData);
  ~uiDownloadRow() override;                                                      // 0
  int HitTest(int32_t x, int32_t y) override;                                     // 5
  void DrawText(uiPainter* painter) override;                                     // 6
  // The row's background (drawn by the row's drawing as its decoration).
  void DrawBackground(uiPainter* painter) override;                               // 7
  void DrawDecoration(uiPainter* painter) override;                               // 8
  void DrawIcon(uiPainter* painter) override;                                     // 10
  // Lays out the parts at the row's rectangle before each drawing.
  void PrepareDraw(uiPainter* painter) override;                                  // 12

  // The part rectangles at the row's rectangle (layout rectangles 166-171).
  void Layout();
  // The file icon and its extension label in the icon rectangle.
  void DrawFileIcon(uiPainter* painter);

  // The back and front images of a file kind (highlighted or not).
  static void IconImages(int32_t kind, int highlighted, uint32_t* back, uint32_t* front);
  // The letter images of the extension's label, at most three; a byte
  // without an image (capitals, punctuation, parts of non-ASCII characters)
  // is left out. The number of ids written.
  static int32_t LabelImages(const char* extension, int highlighted, uint32_t ids[kLabelBytes]);
  // The extension of a file name: what follows its last ".", cut to 16
  // whole characters; "" without a "." or when the name ends with it.
  static fwString ExtensionOf(const char* fileName);

  const char* Extension() const { return m_extension.GetString(); }
  int32_t FileKind() const { return m_fileKind; }
  void SetFileKind(int32_t kind) { m_fileKind = kind; }
  bool ButtonsShown() const { return m_buttonsShown != 0; }
  void ShowButtons(int shown) { m_buttonsShown = shown ? 1 : 0; }
  int32_t Status() const { return m_status; }
  void SetStatus(int32_t status) { m_status = status; }
  bool IconHighlighted() const { return m_iconHighlight != 0; }
  void SetIconHighlight(int32_t on) { m_iconHighlight = on; }
  const char* ButtonText() const { return m_buttonText.GetString(); }
  void SetButtonText(const char* text) { m_buttonText = text ? text : ""; }
  const fwRect& FirstButtonRect() const { return m_firstButton; }
  const fwRect& SecondButtonRect() const { return m_secondButton; }

 private:
  fwRect m_firstButton;
  fwRect m_secondButton;
  fwString m_buttonText;
  fwString m_extension;
  int32_t m_fileKind = UIDL_KIND_OTHER;
  uint8_t m_buttonsShown = 0;
  int32_t m_status = 0;
  int32_t m_iconHighlight = 0;
};
