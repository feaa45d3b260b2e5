// The stand-in core's document scan over any page: charset reading, entity
// decoding and the markup scan read nothing past the bytes given, and the
// page they build holds together (text ranges inside the text, parents
// before their children).
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/cvPage.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly `size` bytes in a block of their own.
  auto* exact = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(exact, data, size);
  const std::string bytes(exact, size);
  std::free(exact);

  std::string charset = cv_DeclaredCharset(bytes);
  std::string text = cv_ToUtf8FromCharset(bytes, charset.empty() ? "utf-8" : charset);
  cvPage page;
  uintptr_t serials = 0;
  cv_ParseMarkup(text, page, serials);
  for (size_t i = 0; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    if (e.textBegin > e.textEnd || e.textEnd > page.text.size()) fuzz::Fail();
    if (e.parent >= int(i)) fuzz::Fail();
    if (page.TextOf(e).size() > page.text.size()) fuzz::Fail();
  }
  // The UTF-16 form of valid UTF-8 goes back unchanged.
  std::string utf8 = cv_ToUtf8FromCharset(bytes, "utf-8");
  if (cv_ToUtf8(cv_ToUtf16(utf8)) != utf8) fuzz::Fail();
  (void)page.Meta();
  return 0;
}
