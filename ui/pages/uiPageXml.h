// The list-file form of the page storage: one PAGEITEM element per item, no
// declaration and no root element, TAB-indented child elements, LF line
// ends. Texts write "<" as "&lt;", "&" as "&amp;" only where it would otherwise
// read back as "&amp;" or "&lt;", and CR and LF as blanks, so no text can end
// its element early and every other text is written byte for byte. UI thread
// only.
#pragma once

#include "ui/pages/uiPageItem.h"

// Reads a whole list file's text (length bytes, followed by a zero byte)
// into the list folder. 1 when every element was read; 10 when an element
// was broken: a missing end tag stops the read, any other broken element
// costs that element only and the read goes on.
int ui_PageXml_ReadItems(uiPageFolder* list, const char* text, int length);
// Writes a list folder (bookmarks, saved pages, history, saved logins):
// every folder with its own items first, then the loose items. 1, or 9 when
// a write failed.
int ui_PageXml_WriteList(uiPageFolder* list, IFile* file);
// Writes the feed folder in list order, each folder followed by its items.
int ui_PageXml_WriteFeeds(uiPageFolder* feeds, IFile* file);
// The content of the first element `name` within the first length bytes:
// null when the start tag is missing (out length untouched) or no end tag
// follows within the range (out length -1).
const char* ui_PageXml_FindElement(const char* text, int length, const char* name, int* contentLength);
// The first occurrence of the pattern lying wholly within the first length
// bytes; null for an empty pattern or none.
const char* ui_PageXml_FindBytes(const char* text, const char* pattern, int length);

// The size of the write buffer that collects loose items.
constexpr int kPageXmlBufferSize = 32768;
