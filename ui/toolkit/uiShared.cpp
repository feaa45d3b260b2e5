// The toolkit's shared helpers (see uiShared.h). UI thread only.
#include "ui/toolkit/uiShared.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "middleware/mwManager.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// Fits texts to a pixel width, lays out images made of two caps and a middle, resizes windows with
// their content and recognises the home-page bookmark. The functions keep no state between calls;
// image sizes and texts come from uiAppContext. ui_ThreePartImage gathers the sizes into a
// description that ui_DrawThreePartImage then paints, so a caller can adjust it in between.
constexpr uint32_t kOpaque = 255;
constexpr int kUrlMax = 2048;
// Characters remembered near the estimated cut, to take back one by one.
constexpr int kRemembered = 9;
// Characters that start in the nine bytes before the estimate are remembered, so one-byte text
// fills the nine entries exactly.
constexpr int kLookBack = 10;

int32_t Measure(uiPainter* painter, const char* text) {
  fwSize size;
  painter->MeasureText(text, &size);
  return size.width;
}

// The byte length of the UTF-8 character that starts with `lead`.
int CharacterLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // Stray continuation bytes (0x80-0xBF) land here too and count as two. The caller limits each
  // step to the bytes left.
  if (lead < 0xE0) return 2;
  // Four-byte sequences (lead bytes 0xF0-0xF4) are whole characters too:
  // counting them as three would cut inside one.
  if (lead >= 0xF0) return 4;
  return 3;
}

}  // namespace

int32_t ui_GetScreenOrientation() {
  const int32_t width = fw_SystemValue(SYSVAL_CLIENT_WIDTH);
  const int32_t height = fw_SystemValue(SYSVAL_CLIENT_HEIGHT);
  if (width > height) return UI_ORIENTATION_LANDSCAPE;
  if (height > width) return UI_ORIENTATION_PORTRAIT;
  return UI_ORIENTATION_SQUARE;
}

void ui_EllipsizeText(fwString* text, uiPainter* painter, int32_t maxWidth) {
  if (!text || !painter) return;
  const int32_t width = Measure(painter, text->GetString());
  if (width <= maxWidth) return;
  const int32_t length = text->GetLength();
  if (length <= 0) return;
  // Divides by the average width per byte, rounded up, so the guess tends to be short. Width 300
  // over 40 bytes gives 300 / 40 + 1 = 8, and 100 pixels then allow 12 bytes. The added 1 also
  // prevents a zero divisor when the text measures narrower than its byte count.
  const int32_t estimate = maxWidth / (width / length + 1);
  // Three extra bytes hold the two dots and the terminator even if the cut falls at the very end.
  char* buffer = new (std::nothrow) char[size_t(length) + 3];
  // Without memory the text is left unshortened.
  if (!buffer) return;
  std::memcpy(buffer, text->GetString(), size_t(length));
  buffer[length] = 0;

  // Whole characters up to the first boundary at or after the estimate;
  // the last few before it are remembered so that they can be taken back.
  int remembered[kRemembered] = {};
  int count = 0;
  int32_t cut = 0;
  while (cut < estimate && cut < length) {
    int step = CharacterLength(uint8_t(buffer[cut]));
    // A sequence broken off at the end of the text must not carry the cut past the buffer's
    // content.
    if (cut + step > length) step = length - cut;
    if (cut > estimate - kLookBack) {
      if (count == kRemembered) {
        std::memmove(remembered, remembered + 1, sizeof remembered - sizeof remembered[0]);
        --count;
      }
      remembered[count++] = step;
    }
    cut += step;
  }
  buffer[cut] = 0;

  int32_t current = Measure(painter, buffer);
  // Stops with one remembered character in hand, which the step below may still need to give up
  // for the dots.
  while (current >= maxWidth && count > 1) {
    cut -= remembered[--count];
    buffer[cut] = 0;
    current = Measure(painter, buffer);
  }
  const int32_t dot = painter->Font() ? Measure(painter, ".") : 0;
  // Makes room for the dots: with 100 allowed, 95 used and a dot 3 wide, the 5 left are not more
  // than 6, so one more character goes.
  if (maxWidth - current <= 2 * dot && count > 0) cut -= remembered[--count];
  buffer[cut] = '.';
  buffer[cut + 1] = '.';
  buffer[cut + 2] = 0;
  // Two dots are a little wider than twice one: when the result still does
  // not fit, the characters before the dots give way too (whole ones).
  while (cut > 0 && Measure(painter, buffer) > maxWidth) {
    // Steps back to the start of the previous character by skipping bytes of the form 10xxxxxx:
    // for a three-byte character before cut 12, start goes 11, 10, 9. At cut 0 the loop ends and
    // \"..\" alone remains, even if it is too wide.
    int32_t start = cut - 1;
    while (start > 0 && (uint8_t(buffer[start]) & 0xC0) == 0x80) --start;
    cut = start;
    buffer[cut] = '.';
    buffer[cut + 1] = '.';
    buffer[cut + 2] = 0;
  }
  text->Assign(buffer);
  delete[] buffer;
}

uiCommandItem ui_CommandItem(int32_t command, uint32_t textId, const char* fallback) {
  uiCommandItem item;
  item.commandId = command;
  const char* label = textId ? uiAppContext::Text(textId, fallback) : "";
  // Long labels are cut to the array's size, and a null text becomes an empty label because %s
  // needs a string.
  std::snprintf(item.label, sizeof item.label, "%s", label ? label : "");
  return item;
}

void ui_DrawBottomSeparator(uiPainter* painter, const fwRect& rect, const uint32_t ids[3]) {
  if (!painter) return;
  const fwSize l = uiAppContext::ImageSize(ids[0]);
  const fwSize m = uiAppContext::ImageSize(ids[1]);
  const fwSize r = uiAppContext::ImageSize(ids[2]);
  // Each piece is placed by its own height, so that pieces of different heights share the bottom
  // edge: height 2 on bottom 100 starts at 98.
  painter->DrawImage(ids[0], rect.left, rect.bottom - l.height, 0, 0, kOpaque);
  painter->DrawImageStretched(ids[1], rect.left + l.width, rect.bottom - m.height, rect.Width() - l.width - r.width,
                              m.height, kOpaque);
  painter->DrawImage(ids[2], rect.right - r.width, rect.bottom - r.height, 0, 0, kOpaque);
}

int ui_DrawThreePartImage(uiPainter* painter, uiThreePartImage p) {
  if (!painter) return 0;
  const int32_t height = p.rect.Height();
  int result = 0;
  if (p.fullHeight) {
    painter->DrawImageStretched(p.leftImage, p.rect.left, p.rect.top, p.leftWidth, height, kOpaque);
    painter->DrawImageStretched(p.rightImage, p.rect.right - p.rightWidth, p.rect.top, p.rightWidth, height,
                                kOpaque);
  } else {
    painter->DrawImage(p.leftImage, p.rect.left, p.rect.top, p.leftWidth, p.leftHeight, kOpaque);
    painter->DrawImage(p.rightImage, p.rect.right - p.rightWidth, p.rect.top, p.rightWidth, p.rightHeight, kOpaque);
  }
  // With a rectangle 320 wide and caps of 12, the middle is 296 wide and starts 12 from the left.
  const int32_t middleWidth = p.rect.Width() - p.leftWidth - p.rightWidth;
  result = painter->DrawImageStretched(p.middleImage, p.rect.left + p.leftWidth, p.rect.top, middleWidth,
                                       p.fullHeight ? height : p.middleHeight, kOpaque);
  return result;
}

uiThreePartImage ui_ThreePartImage(const fwRect& rect, uint32_t left, uint32_t middle, uint32_t right,
                                   uint8_t fullHeight) {
  const fwSize l = uiAppContext::ImageSize(left);
  const fwSize m = uiAppContext::ImageSize(middle);
  const fwSize r = uiAppContext::ImageSize(right);
  uiThreePartImage image = {};
  image.rect = rect;
  image.leftWidth = l.width;
  image.leftHeight = l.height;
  image.leftImage = left;
  image.middleWidth = m.width;
  image.middleHeight = m.height;
  image.middleImage = middle;
  image.rightWidth = r.width;
  image.rightHeight = r.height;
  image.rightImage = right;
  image.fullHeight = fullHeight;
  return image;
}

void ui_SetWindowRect(uiWindow* window, const fwRect* rect) {
  if (!window || !rect) return;
  // Copied first because the pointer may refer to a rectangle that SetRect changes, and the size
  // is needed again afterwards.
  const fwRect r = *rect;
  window->SetRect(&r, 1);
  window->SetContentSize(r.Width(), r.Height());
  if (window->GetKind() != UIKIND_FRAME) return;
  auto* frame = dynamic_cast<uiFrame*>(window);
  if (!frame || !frame->Panel()) return;
  // The panel gets what the title leaves, less one pixel: a height of 800 with a title of 60 gives
  // 739.
  frame->Panel()->SetContentSize(r.Width(), r.Height() - frame->TitleRect().Height() - 1);
}

const char* ui_HomepageMarkerUrl() {
  IResourceManager* resources = uiAppContext::ResourceManager();
  return resources ? resources->GetString(UI_TEXT_HOME_MARKER) : nullptr;
}

int ui_IsHomepageBookmark(int32_t index) {
  const char* marker = ui_HomepageMarkerUrl();
  // An empty marker is refused, since it would otherwise match a bookmark with an empty URL.
  if (!marker || !*marker) return 0;
  // Zeroed and one byte longer than the size passed on, so that a URL of full length still ends in
  // a zero for strcmp.
  char url[kUrlMax + 1] = {};
  if (ui_PageStorage_GetUrl(index, kUrlMax, url) != 1) return 0;
  return std::strcmp(url, marker) == 0 ? 1 : 0;
}
