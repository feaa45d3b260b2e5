// The stand-in core's page model over any page: charset reading, entity
// decoding, litehtml's reading and the layout read nothing past the bytes
// given, stay inside the document's bounds, and the page they build holds
// together (text ranges inside the text, parents before their children,
// laid-out runs inside the document).
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/cvLayout.h"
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
  if (!page.document) fuzz::Fail();
  if (page.elements.size() > 4 * cvDocument::kMaxElements) fuzz::Fail();
  if (!page.document->Layout(320, nullptr)) fuzz::Fail();
  cvLayout layout;
  cv_LayoutPage(page, &layout);
  for (const cvRun& run : layout.runs) {
    if (run.textBegin > run.textEnd || run.textEnd > page.text.size()) fuzz::Fail();
    if (run.field && (run.field < 1 || size_t(run.field) > page.elements.size())) fuzz::Fail();
  }
  return 0;
}
