// A feed document over any bytes: the XML reader in its document mode (an
// unresolvable reference stays as written) walked through the reader table
// as the core engine walks it into its document, and the feed's charset and
// date readers on the same bytes. Everything ends, reads only the input, and
// the answers of the pure readers depend only on the bytes.
#include <string>

#include "framework/xml/fwXmlReaderTable.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/feeds/rsFeedText.h"

namespace {

// Visits every node, text and attribute, as the document builder does.
size_t Walk(const fwXmlReaderTable* reader, uintptr_t node, int depth) {
  if (depth > 300) fuzz::Fail();  // the reader bounds nesting itself
  size_t seen = 1;
  if (const char16_t* name = reader->Name(node)) seen += std::u16string(name).size();
  const int32_t attributes = reader->AttributeCount(node);
  for (int32_t a = 0; a < attributes; ++a) {
    const char16_t* name = nullptr;
    const char16_t* value = nullptr;
    if (!reader->Attribute(node, a, &name, &value) || !name) fuzz::Fail();
    if (value) seen += std::u16string(value).size();
  }
  if (reader->Attribute(node, attributes, nullptr, nullptr)) fuzz::Fail();
  const int32_t count = reader->ContentCount(node);
  for (int32_t i = 0; i < count; ++i) {
    uintptr_t child = 0;
    const char16_t* text = nullptr;
    const int32_t kind = reader->Content(node, i, &child, &text);
    if (kind == FW_XML_READER_ELEMENT) {
      if (!child) fuzz::Fail();
      seen += Walk(reader, child, depth + 1);
    } else if (kind == FW_XML_READER_TEXT || kind == FW_XML_READER_CDATA) {
      if (!text) fuzz::Fail();
      seen += std::u16string(text).size();
    } else if (kind != FW_XML_READER_OTHER) {
      fuzz::Fail();
    }
  }
  if (reader->Content(node, count, nullptr, nullptr) != -1) fuzz::Fail();
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Text bytes(data, size);
  const std::string text(bytes.data(), size_t(bytes.end() - bytes.data()));

  // The pure readers: the same text gives the same answer.
  const uint32_t date = rs_ParseRfc822Date(text.c_str());
  if (rs_ParseRfc822Date(text.c_str()) != date) fuzz::Fail();
  rs_ParseIsoDate(text.c_str());
  rs_CharsetIdFromName(text.c_str());
  rs_CharsetFromHeaders(text.c_str());
  rs_CharsetFromDeclaration(bytes.data(), uint32_t(size));
  if (!bytes.GuardIntact()) fuzz::Fail();

  // The document: the bytes as UTF-16 units, two bytes each (little end).
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
    if (!unit) break;
    units.push_back(unit);
  }
  const fwXmlReaderTable* reader = fw_XmlReaderTable();
  int32_t error = 0;
  const uintptr_t tree = reader->Parse(units.c_str(), &error);
  if (tree) {
    Walk(reader, tree, 0);
    reader->Release(tree);
  }
  return 0;
}
