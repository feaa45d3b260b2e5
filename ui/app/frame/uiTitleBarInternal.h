// Inside the title bar: the texts, images, colours and layout ids its units
// use, and the small helpers they share (uiTitleBar.cpp the bar's life,
// layout and painting, uiTitleBarText.cpp its title, address and load
// state, uiTitleBarInput.cpp its buttons, events and keys,
// uiTitleBarFavorites.cpp the favorites bar). UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "framework/ids/uiResultCodes.h"

class uiBrowser;
class uiMainFrame;
class uiWindow;

namespace ui_titlebar {

constexpr fwResult kDone = UI_DONE;
constexpr uint32_t kOpaque = 0xff;

// UI texts.
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextScrap = 464;
constexpr uint32_t kTextBlank = 509;
constexpr uint32_t kTextLastViewed = 655;

// Images.
constexpr uint32_t kNoFavicon = 110;
constexpr uint32_t kFieldBack[3] = {48, 49, 50};
constexpr uint32_t kFieldBackFocused[3] = {598, 599, 600};
constexpr uint32_t kProgressImages[3] = {197, 198, 199};
constexpr uint32_t kShortcutPieces[3] = {315, 314, 316};

// The load animation: its timer's period and class, and the least time
// between two loading frames.
constexpr uint32_t kAnimationPeriod = 100;
constexpr uint8_t kAnimationTimerClass = 2;
constexpr uint32_t kAnimationFrameGap = 199;

// Colours.
constexpr uint32_t kFieldColour = 0x664228;
constexpr uint32_t kFieldBackColour = 0xF0E1C8;
constexpr uint32_t kTitleColour = 0x50320f;
constexpr uint32_t kFlashColour = 0x808080;
constexpr uint32_t kFieldTextColour = 0x191919;

// Layout ids and metrics.
constexpr uint32_t kLayoutBar = 1;
constexpr uint32_t kLayoutShortcutRow = 38;
constexpr uint32_t kLayoutShortcuts = 40;
constexpr uint32_t kLayoutShortcutLabel = 41;
constexpr uint32_t kLayoutShortcutIcon = 42;
constexpr uint32_t kLayoutInputPopup = 18;
constexpr uint32_t kMetricOverlap = 56;
constexpr uint32_t kMetricShortcutWidth = 59;
constexpr uint32_t kMetricShortcutGap = 60;
constexpr uint32_t kMetricFeedGap = 61;
constexpr int32_t kLandscapeShortcuts = 2;
constexpr int32_t kPortraitShortcuts = 3;
constexpr int32_t kShortcutSlack = 70;

bool Landscape();

uiMainFrame* Frame();

bool Visible(uiWindow* window);

void DeleteWindow(uiWindow*& window);

}  // namespace ui_titlebar
