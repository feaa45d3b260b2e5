// Picks the UI text table by language (see uiTexts.h). Any thread.
#include "ui/toolkit/uiTexts.h"

const char* ui_GetText(uint32_t language, uint32_t id) {
  switch (language) {
    case UI_LANGUAGE_CHINESE: return ui_GetChineseText(id);
    case UI_LANGUAGE_SPANISH: return ui_GetSpanishText(id);
    default: return ui_GetEnglishText(id);
  }
}
