// Helpers that the toolkit and every floor above it share: the display
// orientation, texts shortened with two dots, the horizontally stretched
// three-part image, a row's bottom separator, command bar items, resizing a
// window with its content, and the home-page marker of the bookmarks. UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"

class uiPainter;
class uiWindow;
struct uiCommandItem;

// The UI text whose value is the home-page marker URL of the carrier home
// bookmark.
constexpr uint32_t UI_TEXT_HOME_MARKER = 510;

// Orientations.
constexpr int32_t UI_ORIENTATION_LANDSCAPE = 0;  // wider than high
constexpr int32_t UI_ORIENTATION_PORTRAIT = 1;   // higher than wide
constexpr int32_t UI_ORIENTATION_SQUARE = 2;

// The three parts of an image stretched across a rectangle: fixed caps on
// both sides and a middle that takes what they leave.
struct uiThreePartImage {
  fwRect rect;
  int32_t leftWidth;
  int32_t leftHeight;
  uint32_t leftImage;  // resource image ids
  int32_t middleWidth;  // not used: the middle takes what the caps leave
  int32_t middleHeight;  // used without the full-height flag
  uint32_t middleImage;
  int32_t rightWidth;
  int32_t rightHeight;
  uint32_t rightImage;
  uint8_t fullHeight;  // 1: every part takes the rectangle's height
};

int32_t ui_GetScreenOrientation();
// Shortens the UTF-8 text in place, by whole characters, so that it fits
// `maxWidth` pixels in the painter's font, ending in "..". A text that
// fits stays as it is.
void ui_EllipsizeText(fwString* text, uiPainter* painter, int32_t maxWidth);
// Left cap, right cap, then the stretched middle, all opaque; the result of
// the last drawing call.
int ui_DrawThreePartImage(uiPainter* painter, uiThreePartImage image);
// The images `left`, `middle` and `right` of the image pack across `rect`,
// each with its own size from the pack; with `fullHeight` every part takes
// the rectangle's height, without it each keeps its own.
uiThreePartImage ui_ThreePartImage(const fwRect& rect, uint32_t left, uint32_t middle, uint32_t right,
                                   uint8_t fullHeight = 1);
// The same for the three ids in order left, middle, right.
inline uiThreePartImage ui_ThreePartImage(const fwRect& rect, const uint32_t ids[3], uint8_t fullHeight = 1) {
  return ui_ThreePartImage(rect, ids[0], ids[1], ids[2], fullHeight);
}
// A command bar item: the command and the UI text `textId` (the fallback
// when the text is missing; an empty label for text 0).
uiCommandItem ui_CommandItem(int32_t command, uint32_t textId, const char* fallback);
// A list row's separator along the bottom of `rect`: the caps (ids[0] and
// ids[2]) at their own size, the middle (ids[1]) stretched between them.
void ui_DrawBottomSeparator(uiPainter* painter, const fwRect& rect, const uint32_t ids[3]);
// Moves and resizes the window and makes its content (and a frame's client
// panel's) that size.
void ui_SetWindowRect(uiWindow* window, const fwRect* rect);
// Whether the item's URL is the home-page marker URL (exact bytes).
int ui_IsHomepageBookmark(int32_t index);
// The home-page marker URL (the UI text of the main frame's carrier home
// bookmark), or null without the resource manager.
const char* ui_HomepageMarkerUrl();
