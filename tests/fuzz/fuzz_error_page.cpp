// The error pages over any detail text and status: both styles end within
// their areas, end as the page ends, and carry the detail only as text (no
// quote, no angle bracket, every '&' an entity of the escaping).
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "ui/toolkit/uiErrorPage.h"

namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The message between its markers must be plain text.
void CheckMessage(const std::string& page, const char* before, const char* after) {
  const size_t start = page.find(before);
  if (start == std::string::npos) fuzz::Fail();
  const size_t from = start + std::strlen(before);
  const size_t end = page.find(after, from);
  if (end == std::string::npos) fuzz::Fail();
  static const char* const kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  for (size_t i = from; i < end; ++i) {
    const char c = page[i];
    if (c == '<' || c == '>' || c == '"' || c == '\'') fuzz::Fail();
    if (c != '&') continue;
    bool known = false;
    for (const char* e : kEntities) known = known || page.compare(i, std::strlen(e), e) == 0;
    if (!known) fuzz::Fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char buffer[UI_ERROR_PAGE_SIZE];
  fuzz::Text text(data, size);
  const std::string detail(text.data(), size_t(text.end() - text.data()));  // up to the first zero byte
  for (int compact = 0; compact < 2; ++compact) {
    auto build = compact ? ui_BuildCompactErrorPage : ui_BuildErrorPage;
    // A kind without a message of its own: the detail is the message.
    const char* page = build(6, 77, reinterpret_cast<uintptr_t>(detail.c_str()), buffer);
    if (page != buffer) fuzz::Fail();
    const size_t limit = compact ? UI_COMPACT_PAGE_WORK_SIZE : UI_ERROR_PAGE_SIZE;
    const std::string p(page, strnlen(page, UI_ERROR_PAGE_SIZE));
    if (p.size() + 1 > limit || !EndsWith(p, "</html>")) fuzz::Fail();
    if (compact) CheckMessage(p, "<font color=\"#3d3d3d\">", "</font>");
    else CheckMessage(p, "size=\"+2\">", "</font>");
    // Any status word: a page, never a blank one.
    int32_t status = 0;
    if (size >= 4) std::memcpy(&status, data, 4);
    page = build(6, 4, uintptr_t(uint32_t(status)), buffer);
    if (page != buffer || !EndsWith(std::string(page), "</html>")) fuzz::Fail();
  }
  if (!text.GuardIntact()) fuzz::Fail();
  return 0;
}
