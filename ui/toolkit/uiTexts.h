// The UI texts of the browser by numeric id, one table per language: English
// and Spanish cover ids 1-894, Chinese ids 1-467. Each lookup answers the
// table's constant zero-ended text, or the empty text for an id that the table
// lacks or that lies above its last id; there is no fall-back from one
// language to another. Constant data, read from any thread.
#pragma once

#include <cstdint>

constexpr uint32_t UI_TEXT_LAST_ID_ENGLISH = 894;
constexpr uint32_t UI_TEXT_LAST_ID_SPANISH = 894;
constexpr uint32_t UI_TEXT_LAST_ID_CHINESE = 467;

// UI language codes as the application gives them (any other is English).
constexpr uint32_t UI_LANGUAGE_ENGLISH = 1;
constexpr uint32_t UI_LANGUAGE_CHINESE = 2;
constexpr uint32_t UI_LANGUAGE_SPANISH = 6;

const char* ui_GetEnglishText(uint32_t id);
const char* ui_GetSpanishText(uint32_t id);
const char* ui_GetChineseText(uint32_t id);
// The table that the language selects.
const char* ui_GetText(uint32_t language, uint32_t id);
