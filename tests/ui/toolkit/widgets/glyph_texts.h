// The UI texts whose glyphs the glyph tests check (a Spanish and a Chinese
// text each with characters outside ASCII) and a walk over their
// characters in UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/win32_file.h"
#include "ui/toolkit/uiTexts.h"

namespace glyph_texts {

inline std::u16string Utf16(const char* utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::u16string out(size_t(n > 0 ? n : 1), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

// Calls check(character, where) for every character but the blank of the
// checked texts; `where` names the text and the character for a failure.
template <class Check>
void ForEachCharacter(Check check) {
  struct Case {
    uint32_t language, id;
  };
  const Case cases[] = {
      {UI_LANGUAGE_SPANISH, 39},   // "Búsqueda en la página"
      {UI_LANGUAGE_SPANISH, 452},  // "¿Quiere salir del navegador?"
      {UI_LANGUAGE_CHINESE, 452},
      {UI_LANGUAGE_CHINESE, 57},
  };
  for (const Case& c : cases) {
    const std::u16string text = Utf16(ui_GetText(c.language, c.id));
    ASSERT_FALSE(text.empty());
    for (char16_t ch : text) {
      if (ch == u' ') continue;
      char where[64];
      std::snprintf(where, sizeof where, "language %u text %u U+%04x", unsigned(c.language), unsigned(c.id),
                    unsigned(ch));
      check(ch, std::string(where));
    }
  }
}

}  // namespace glyph_texts
