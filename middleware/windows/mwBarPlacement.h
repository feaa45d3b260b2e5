// The scroll look record of a window (and the event manager's default
// look): 45 data words (look kind, the two placement codes of overlaid
// bars, three colour sets of seven words, a colour record for theme group 7)
// and two flag bytes, plus the placement of the two bar windows of a look
// that lays its bars over the content (kinds 3-10). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/windows/mwEventManager.h"

class mwScrollBar;

// Data words of the record.
constexpr int MW_LOOK_KIND = 0;
constexpr int MW_LOOK_VPLACE = 1;
constexpr int MW_LOOK_HPLACE = 2;
constexpr int MW_LOOK_SET0 = 3;         // colour sets 0, 1, 2: seven words each
constexpr int MW_LOOK_SET_WORDS = 7;
constexpr int MW_LOOK_THEME = 24;       // 21 words for theme colour group 7
constexpr int MW_LOOK_THEME_WORDS = 21;

class mwScrollLook {
 public:
  // Copies the 45 words (null: all 0). The overlay byte is 1 for every kind
  // but 0, 1 and 2.
  explicit mwScrollLook(const uint32_t* words);
  // The record a bar makes for itself when it has none: kind 0, no
  // placement, each set {0, 0, 0, 0xffb27b, 0xc65900, 0xeeeeee, 0xeeeeee}.
  static mwScrollLook* NewBarDefault();

  uint32_t Kind() const { return m_words[MW_LOOK_KIND]; }
  uint32_t Word(int index) const { return index >= 0 && index < kScrollLookWords ? m_words[index] : 0; }
  const uint32_t* Words() const { return m_words; }
  // Colour set 0, 1 or 2 (entries [0]..[6]).
  const uint32_t* ColorSet(int set) const { return m_words + MW_LOOK_SET0 + MW_LOOK_SET_WORDS * set; }
  const uint32_t* ThemeColors() const { return m_words + MW_LOOK_THEME; }
  bool Overlay() const { return m_overlay != 0; }
  uint8_t ValidByte() const { return m_valid; }

  // Moves the bar windows of an overlaid look (kinds 3-10) from their
  // ordinary rectangles `v` and `h` (relative to the owner) to the places
  // that the placement words ask for, inside a window of `window`'s size.
  // Either bar may be null; other kinds move nothing.
  void PlaceBars(const fwRect& window, mwScrollBar* vbar, mwScrollBar* hbar, const fwRect& v, const fwRect& h) const;

 private:
  uint32_t m_words[kScrollLookWords];
  uint8_t m_overlay = 0;
  uint8_t m_valid = 1;
};
