// The base of the page cards of the recent-pages and scrapbook screens: a
// card holds a page-storage object, the page's title and URL, the
// rectangles of its parts (the fourth is the title's) and draws the title
// wrapped into at most two centred lines, one layout pitch (metric 36)
// apart, in its own font. The derived cards draw the rest, lay their parts
// out and tell which part lies under a point. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiFont.h"

class IBase;
class uiPainter;

class uiPageCard {
 public:
  // The title and URL (copied; null is empty) and the page-storage object
  // (null: none), whose reference the card takes over and releases.
  uiPageCard(const char* title, const char* url, IBase* object);
  virtual ~uiPageCard();                                                   // 0
  virtual void Draw(uiPainter* painter) = 0;                               // 1
  // Wraps the title on first use and draws its lines centred in the title
  // rectangle, line i at the rectangle's top plus i times the pitch.
  virtual void DrawTitle(uiPainter* painter);                              // 2
  virtual void Layout(const fwRect& rect) = 0;                             // 3
  virtual int HitTest(int32_t x, int32_t y) = 0;                           // 4

  uiPageCard(const uiPageCard&) = delete;
  uiPageCard& operator=(const uiPageCard&) = delete;

  // Cuts the title into lines that are narrower than the title rectangle,
  // in the card's font (made on first use); a line feed ends a line.
  void WrapTitle(uiPainter* painter);
  // Frees the lines; the next DrawTitle wraps again.
  void FreeLines();

  const char* Title() const { return m_title.GetString(); }
  // A new title is wrapped again on the next draw.
  void SetTitle(const char* title);
  const char* Url() const { return m_url.GetString(); }
  IBase* Object() const { return m_object; }
  fwRect& PartRect(int index) { return m_rects[index & 3]; }
  fwRect& TitleRect() { return m_rects[3]; }
  uint8_t Flag(int index) const { return m_flags[index & 1]; }
  void SetFlag(int index, uint8_t value) { m_flags[index & 1] = value; }
  int32_t LineLimit() const { return m_lineLimit; }
  void SetLineLimit(int32_t limit) { m_lineLimit = limit; }
  int32_t FontHeight() const { return m_fontHeight; }
  // A new height takes effect with the next wrap (the font is made again).
  void SetFontHeight(int32_t height);
  uint32_t TextColour() const { return m_textColour; }
  void SetTextColour(uint32_t colour) { m_textColour = colour; }
  bool LinesReady() const { return m_linesReady != 0; }
  int32_t LineCount() const { return m_lineCount; }
  const char* Line(int32_t index) const { return index >= 0 && index < m_lineCount ? m_lines[index] : nullptr; }
  // The distance between the tops of two lines.
  static int32_t LinePitch();

 protected:
  IBase* m_object = nullptr;  // one reference
  fwString m_title;
  fwString m_url;
  fwRect m_rects[4];
  uint8_t m_flags[2] = {0, 0};
  int32_t m_lineLimit = 2;
  int32_t m_fontHeight = 20;
  uint32_t m_textColour = 0xe8e5d8;
  uint8_t m_linesReady = 0;
  uiFont m_font;

 private:
  void StoreLine(fwString* line);

  char** m_lines = nullptr;  // owned heap strings, engine heap
  int32_t m_lineCount = 0;
  int32_t m_lineCapacity = 0;
};
