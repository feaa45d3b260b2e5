// The stand-in engine's automation object, its document, collections,
// elements and location, over pages described in a small markup (see
// platform/core/cvStandIn.h).
#include "platform/core/cvAutomation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwWStrBlock.h"
#include "framework/ids/mwTestIds.h"
#include "framework/ids/stClassIds.h"
#include "platform/core/cvStandIn.h"

namespace {

constexpr fwResult kOk = FW_OK;
constexpr fwResult kFail = FW_FAIL;

// ------------------------------------------------------------------- text

std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    // The lead byte's top bits give the length, 0 standing for a byte that cannot start a
    // character. E2 82 AC has length 3: the lead leaves 2, and the next two bytes turn that into
    // 0x82 and then 0x20AC.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
    } else {
      cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
      bool ok = true;
      for (size_t k = 1; k < n; ++k) {
        auto d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 2) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      // A broken sequence gives up one byte, so the byte that broke it is read again as a possible
      // start; a well-formed one with a bad value, such as a surrogate, is skipped whole.
      i += ok ? n : 1;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string ToUtf8(const char16_t* u, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    uint32_t cp = u[i];
    // A high surrogate is joined just when a low one follows within n: D83D DE00 gives U+1F600.
    // One left alone becomes U+FFFD below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// A string block of the text from the engine heap, which the library
// releases; null without memory or a system interface.
fwWStrBlock* NewBlock(const std::string& utf8) {
  std::u16string u = ToUtf16(utf8);
  // Text beyond the limit is refused whole, not shortened, and callers see the same null as for
  // lack of memory.
  if (u.size() > fw_kWStrMaxLength) return nullptr;
  ISystem* sys = cv_System();
  void* memory = sys ? sys->Alloc(fw_WStrBlockBytes(int(u.size()))) : nullptr;
  return memory ? fw_WStrLayOut(memory, u.data(), int(u.size())) : nullptr;
}

// Folds ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass unchanged whatever
// the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// ------------------------------------------------------------------- pages

struct Attribute {
  std::string name;
  std::string value;
};

// One tag of the markup. Its parent is an index into the page's element list, -1 at the top level;
// an index stays valid when the vector grows, where a pointer would not.
struct Element {
  std::string tag;
  std::vector<Attribute> attributes;
  std::string text;
  int parent = -1;
  uintptr_t serial = 0;

  // The first match wins, so of two attributes with one name the earlier one counts. The pointer
  // goes into the vector and is good until an attribute is added.
  const std::string* Find(const std::string& name) const {
    for (const Attribute& a : attributes) {
      if (SameNoCase(a.name, name)) return &a.value;
    }
    return nullptr;
  }
  void Set(const std::string& name, const std::string& value) {
    for (Attribute& a : attributes) {
      if (SameNoCase(a.name, name)) {
        a.value = value;
        return;
      }
    }
    attributes.push_back({name, value});
  }
  bool Marked(const char* mark) const {
    const std::string* v = Find("data-standin");
    return v && SameNoCase(*v, mark);
  }
};

// Shared by the state and by the objects handed out for it, so a document, collection or element
// stays usable after another page is opened. Those objects refer to elements by index, so the list
// must not be reordered or shortened after Parse.
struct Page {
  std::string url;
  std::string title;
  std::vector<Element> elements;
};
using PagePtr = std::shared_ptr<Page>;

// Makes one pass and does not look at its own output again: &amp;lt; becomes &lt; and stays so.
// Entities outside the table are copied as they stand.
std::string DecodeEntities(const std::string& s) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&') {
      for (const auto& e : kEntities) {
        size_t n = std::strlen(e.first);
        if (s.compare(i, n, e.first) == 0) {
          out.push_back(e.second);
          i += n;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(s[i++]);
  }
  return out;
}

bool IsVoid(const std::string& tag) {
  for (const char* v : {"input", "img", "br", "hr", "meta", "link"}) {
    if (tag == v) return true;
  }
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) { return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<'; }

// Parses the markup into the page's elements (document order). Malformed
// markup is read as far as it makes sense; nothing fails.
void Parse(const std::string& m, Page& page, uintptr_t& serials) {
  std::vector<int> open;
  auto appendText = [&](const std::string& raw) {
    if (raw.empty()) return;
    std::string text = DecodeEntities(raw);
    // Every open element gets the text: with x directly in an a element and y in a b inside it, a
    // ends up with xy and b with y.
    for (int e : open) page.elements[size_t(e)].text += text;
  };
  size_t i = 0;
  while (i < m.size()) {
    if (m[i] != '<') {
      size_t next = m.find('<', i);
      if (next == std::string::npos) next = m.size();
      appendText(m.substr(i, next - i));
      i = next;
      continue;
    }
    if (m.compare(i, 4, "<!--") == 0) {
      size_t end = m.find("-->", i + 4);
      i = end == std::string::npos ? m.size() : end + 3;
      continue;
    }
    if (i + 1 < m.size() && m[i + 1] == '/') {
      size_t end = m.find('>', i);
      std::string name = m.substr(i + 2, (end == std::string::npos ? m.size() : end) - i - 2);
      for (char& c : name) c = Lower(c);
      while (!name.empty() && IsSpace(name.back())) name.pop_back();
      // Closes the nearest open element of that name and all those inside it: with div, p and b
      // open, a closing p leaves div. A closing tag that matches nothing is dropped.
      for (size_t k = open.size(); k-- > 0;) {
        if (page.elements[size_t(open[k])].tag == name) {
          open.resize(k);
          break;
        }
      }
      i = end == std::string::npos ? m.size() : end + 1;
      continue;
    }
    size_t p = i + 1;
    std::string tag;
    while (p < m.size() && IsNameChar(m[p])) tag.push_back(Lower(m[p++]));
    if (tag.empty()) {
      // A < with no name after it is plain text, as in 1 < 2.
      appendText("<");
      ++i;
      continue;
    }
    Element element;
    element.tag = tag;
    element.parent = open.empty() ? -1 : open.back();
    element.serial = ++serials;
    bool selfClosed = false;
    while (p < m.size() && m[p] != '>') {
      if (IsSpace(m[p])) {
        ++p;
        continue;
      }
      if (m[p] == '/') {
        // A slash anywhere outside a value marks the tag as closed, so the element takes no text
        // and no children.
        selfClosed = true;
        ++p;
        continue;
      }
      std::string name;
      while (p < m.size() && IsNameChar(m[p])) name.push_back(Lower(m[p++]));
      if (name.empty()) {
        // A stray = or < yields no name; stepping over it keeps the loop moving.
        ++p;
        continue;
      }
      std::string value;
      if (p < m.size() && m[p] == '=') {
        ++p;
        if (p < m.size() && (m[p] == '"' || m[p] == '\'')) {
          char quote = m[p++];
          size_t end = m.find(quote, p);
          // Without its closing quote the value runs to the end of the markup, and the tag ends
          // there too.
          if (end == std::string::npos) end = m.size();
          value = m.substr(p, end - p);
          p = end < m.size() ? end + 1 : end;
        } else {
          while (p < m.size() && !IsSpace(m[p]) && m[p] != '>') value.push_back(m[p++]);
        }
      }
      element.attributes.push_back({name, DecodeEntities(value)});
    }
    i = p < m.size() ? p + 1 : p;
    page.elements.push_back(std::move(element));
    if (!selfClosed && !IsVoid(tag)) open.push_back(int(page.elements.size() - 1));
  }
  // Left until the end, when the title element has all of its text.
  for (const Element& e : page.elements) {
    if (e.tag == "title") {
      page.title = e.text;
      break;
    }
  }
}

// ------------------------------------------------------------------- state

struct Source {
  std::string markup;
  std::string storedPath;
  // Non-zero makes Open fail the load with this code; zero means the markup is shown.
  int32_t failure = 0;
};

// The one state behind the engine's objects. They hold no copy of it, so a page added through one
// object can be opened through another.
struct State {
  std::map<std::string, Source> pages;
  PagePtr current;
  std::vector<std::pair<uint32_t, uintptr_t>> registered;  // command, context
  int32_t foreign = 0;
  // Runs on across pages and is not reset by Clear, so a serial held by an old callback cannot
  // match an element of a later page.
  uintptr_t serials = 0;
};

State& TheState() {
  static State state;
  return state;
}

void Post(uint32_t command, uintptr_t a, uintptr_t b) {
  if (ISystem* sys = cv_System()) sys->TestHandleEvent(command, a, b);
}

Element* FindCurrent(uintptr_t serial) {
  State& s = TheState();
  if (!s.current) return nullptr;
  for (Element& e : s.current->elements) {
    if (e.serial == serial) return &e;
  }
  return nullptr;
}

// Field callbacks handed to the test agent; the context is the element's
// serial number, so a field of a page that is gone is simply not found.
void OnInput(const char* text, int32_t, uintptr_t context) {
  // The edit goes into the page itself, so element objects already handed out for it return the
  // new text or value on their next call.
  Element* e = FindCurrent(context);
  if (!e || !text) return;
  if (e->tag == "textarea") {
    e->text = text;
  } else {
    e->Set("value", text);
  }
}

uint32_t OnSelect(int32_t index, int32_t, uintptr_t context, uintptr_t) {
  State& s = TheState();
  Element* select = FindCurrent(context);
  if (!select || !s.current || index < 0) return kFail;
  int32_t n = 0;
  for (const Element& e : s.current->elements) {
    // Counts just the options directly under this select. Index 1 passes the first, for which n++
    // gives 0, and takes the second.
    if (e.tag != "option" || e.parent < 0 || s.current->elements[size_t(e.parent)].serial != select->serial) continue;
    if (n++ != index) continue;
    const std::string* value = e.Find("value");
    select->Set("value", value ? *value : e.text);
    select->Set("selectedindex", std::to_string(index));
    return kOk;
  }
  return kFail;
}

bool IsTextField(const Element& e) {
  if (e.tag == "textarea") return true;
  if (e.tag != "input") return false;
  const std::string* type = e.Find("type");
  return !type || type->empty() || SameNoCase(*type, "text") || SameNoCase(*type, "password");
}

void WithdrawFields() {
  State& s = TheState();
  ISystem* sys = cv_System();
  for (const auto& [command, context] : s.registered) {
    if (sys) sys->TestWithdraw(command, context);
  }
  s.registered.clear();
}

void RegisterFields() {
  State& s = TheState();
  if (!s.current) return;
  for (const Element& e : s.current->elements) {
    if (IsTextField(e)) {
      Post(MW_TEST_INPUT, reinterpret_cast<uintptr_t>(&OnInput), e.serial);
      s.registered.push_back({MW_TEST_INPUT, e.serial});
    } else if (e.tag == "select") {
      Post(MW_TEST_SELECT, reinterpret_cast<uintptr_t>(&OnSelect), e.serial);
      s.registered.push_back({MW_TEST_SELECT, e.serial});
    }
  }
}

// Stores the page's text where the engine keeps loaded pages. Only through a
// storage component that is already loaded: this module must not load the
// library's components itself.
void StorePage(const std::string& path, const std::string& text) {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* storage = cm ? cm->Entry(int(CLSID_STORAGE_BLOCK >> 12)) : nullptr;
  if (!storage) return;
  IBase* object = nullptr;
  storage->CreateObject(CLSID_STORAGE_FILE, &object);
  if (!object) return;
  auto* file = static_cast<IStorageFile*>(object);
  if (!fw_Failed(file->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_CREATE | STG_OPEN_APPEND))) {
    size_t at = 0;
    while (at < text.size()) {
      // Writes at most 64 KiB at a time: 150000 bytes go as 65536, 65536 and 18928 when each write
      // is complete. After a short write the next one starts where it stopped.
      int32_t chunk = int32_t(std::min<size_t>(text.size() - at, 0x10000));
      int32_t written = 0;
      // A write that reports no progress ends the loop, which could otherwise go on for ever.
      if (fw_Failed(file->Write(text.data() + at, chunk, &written)) || written <= 0) break;
      at += size_t(written);
    }
    file->Close();
  }
  file->Release();
}

fwResult Open(const char* url) {
  if (!url) return kFail;
  State& s = TheState();
  auto it = s.pages.find(url);
  if (it == s.pages.end() || it->second.failure) {
    // The page shown stays; the load fails.
    int32_t code = it == s.pages.end() ? CORE_LOAD_UNKNOWN_URL : it->second.failure;
    Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(""));
    Post(MW_TEST_UOPEN, uint32_t(code), 0);
    // The request was taken, so the call succeeds; the failure has gone out in the event above.
    return kOk;
  }
  Source source = it->second;  // the callbacks below may change the registry
  auto page = std::make_shared<Page>();
  page->url = url;
  Parse(source.markup, *page, s.serials);
  // This order matters: WithdrawFields empties the whole list, so it has to run before
  // RegisterFields adds to it, and RegisterFields walks the current page, which has to be the new
  // one by then.
  WithdrawFields();
  s.current = page;
  RegisterFields();
  // Comes before the events, so that the writing is over by the time one of them names the path.
  if (!source.storedPath.empty()) StorePage(source.storedPath, source.markup);
  std::string shown = page->url;
  Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(shown.c_str()));
  Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_NEW_PAGE), 0);
  if (!source.storedPath.empty()) {
    Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_DONE), reinterpret_cast<uintptr_t>(source.storedPath.c_str()));
  }
  // Walks the local page, which stays alive even if a callback opens another one in the meantime.
  for (const Element& e : page->elements) {
    const std::string* src = e.Find("src");
    if (e.tag == "img" && src && !src->empty()) {
      std::string image = *src;
      Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_DONE), reinterpret_cast<uintptr_t>(image.c_str()));
    }
  }
  return kOk;
}

// ----------------------------------------------------------------- objects

// Hands a new object out with one reference, owned by the same component.
template <class T, class Out>
fwResult HandOut(T* object, fwComponent* owner, Out** out) {
  // The object has no reference yet, so it is deleted directly; deleting null does nothing.
  if (!out) {
    delete object;
    return kFail;
  }
  *out = object;
  // Null here means the caller's new ran out of memory, so callers can pass its result unchecked.
  if (!object) return kFail;
  object->SetOwner(owner);
  object->AddRef();
  return kOk;
}

// An item that answers no interface. Collections hand it out for elements marked opaque, so a
// caller meets an item it cannot use as an element.
class OpaqueItem final : public fwRefObject {
 public:
  fwResult QueryInterface(fwClassId, void** out) override {
    if (out) *out = nullptr;
    return kFail;
  }
};

class ElementObject final : public fwRefCounted<IEngineElement> {
 public:
  ElementObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  // Gives out this object itself without adding a reference; as with the document's method, that
  // is left to the caller's wrapper.
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = (id == ENGINE_IID_ELEMENT) ? static_cast<IEngineElement*>(this) : nullptr;
    return *out ? kOk : kFail;
  }
  fwResult GetAttribute(const char* name, uintptr_t, fwWStrBlock** out) override {
    if (!out || !name) return kFail;
    const std::string* value = m_page->elements[m_index].Find(name);
    *out = value ? NewBlock(*value) : nullptr;
    // A missing attribute is a success with a null block; failure means the block could not be
    // made.
    return (!value || *out) ? kOk : kFail;
  }
  fwResult GetText(fwWStrBlock** out, uintptr_t) override {
    if (!out) return kFail;
    *out = nullptr;
    const auto& e = m_page->elements[m_index];
    if (e.Marked("unreadable")) return kFail;
    *out = NewBlock(e.text);
    return *out ? kOk : kFail;
  }

 private:
  PagePtr m_page;
  size_t m_index;
};

// The matches of GetElementsByTagName, as indexes fixed at the time of that call. Item makes a new
// object on each call, so asking twice for one index gives two objects.
class CollectionObject final : public fwRefCounted<IEngineCollection> {
 public:
  CollectionObject(PagePtr page, std::vector<size_t> items) : m_page(std::move(page)), m_items(std::move(items)) {}
  fwResult Item(int32_t index, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (index < 0 || size_t(index) >= m_items.size()) return kFail;
    size_t at = m_items[size_t(index)];
    if (m_page->elements[at].Marked("opaque")) return HandOut(new (std::nothrow) OpaqueItem(), m_owner, out);
    IEngineElement* element = nullptr;
    fwResult r = HandOut(new (std::nothrow) ElementObject(m_page, at), m_owner, &element);
    *out = element;
    return r;
  }
  fwResult GetLength(int32_t* out) override {
    if (!out) return kFail;
    *out = int32_t(m_items.size());
    return kOk;
  }

 private:
  PagePtr m_page;
  std::vector<size_t> m_items;
};

class LocationObject final : public fwRefCounted<IEngineLocation> {
 public:
  explicit LocationObject(PagePtr page) : m_page(std::move(page)) {}
  // On entry size is the buffer's capacity, on return the length without the terminator. A
  // 20-character URL needs a capacity of 21; with 20 the call fails, empties the buffer and
  // reports 20. A null buffer just asks for the length.
  fwResult GetHref(char* buffer, int32_t* size) override {
    if (!size) return kFail;
    const std::string& url = m_page->url;
    int32_t capacity = *size;
    *size = int32_t(url.size());
    if (!buffer) return kOk;
    if (capacity > int32_t(url.size())) {
      std::memcpy(buffer, url.c_str(), url.size() + 1);
      return kOk;
    }
    if (capacity > 0) buffer[0] = 0;
    return kFail;
  }

 private:
  PagePtr m_page;
};

// Counts foreign items in the shared state, where ForeignItemCount reads them until Clear sets the
// count to 0.
class DocumentNodeObject final : public fwRefCounted<IEngineDocumentNode> {
 public:
  fwResult OnForeignItem() override {
    ++TheState().foreign;
    return kOk;
  }
};

class DocumentObject final : public fwRefCounted<IEngineDocument> {
 public:
  explicit DocumentObject(PagePtr page) : m_page(std::move(page)) {}
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != ENGINE_IID_DOCUMENT_NODE) return kFail;
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* node = new (std::nothrow) DocumentNodeObject();
    if (!node) return kFail;
    node->SetOwner(m_owner);
    *out = static_cast<IEngineDocumentNode*>(node);
    return kOk;
  }
  fwResult GetElementsByTagName(fwWStrBlock* tagName, IEngineCollection** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (!tagName) return kFail;
    std::string tag = ToUtf8(fw_WStrText(tagName), fw_WStrLength(tagName));
    std::vector<size_t> items;
    for (size_t i = 0; i < m_page->elements.size(); ++i) {
      if (SameNoCase(m_page->elements[i].tag, tag)) items.push_back(i);
    }
    return HandOut(new (std::nothrow) CollectionObject(m_page, std::move(items)), m_owner, out);
  }
  fwResult GetLocation(IEngineLocation** out) override {
    return HandOut(new (std::nothrow) LocationObject(m_page), m_owner, out);
  }
  fwResult GetTitle(fwWStrBlock** out) override {
    if (!out) return kFail;
    *out = NewBlock(m_page->title);
    return *out ? kOk : kFail;
  }
  // Numbers start at 1 and count just the links that have an href: with one a without href
  // followed by two with it, number 2 is the last. Zero, a negative number or one past the end
  // fails.
  fwResult GetLinkUrl(int32_t number, fwWStrBlock** out) override {
    if (!out) return kFail;
    *out = nullptr;
    int32_t n = 0;
    for (const auto& e : m_page->elements) {
      const std::string* href = e.Find("href");
      if ((e.tag != "a" && e.tag != "wml:anchor") || !href) continue;
      if (++n == number) {
        *out = NewBlock(*href);
        return *out ? kOk : kFail;
      }
    }
    return kFail;
  }

 private:
  PagePtr m_page;
};

class AutomationObject final : public fwRefCounted<IEngineAutomation> {
 public:
  fwResult OpenUrl(const char* url, uintptr_t) override { return Open(url); }
  fwResult GetDocument(IEngineDocument** out) override {
    if (!out) return kFail;
    *out = nullptr;
    State& s = TheState();
    // With no page open the call succeeds with a null document, so callers have to test both.
    if (!s.current) return kOk;
    return HandOut(new (std::nothrow) DocumentObject(s.current), m_owner, out);
  }
};

class PagesObject final : public fwRefCounted<ICoreStandInPages> {
 public:
  fwResult AddPage(const char* url, const char* markup, const char* storedPath) override {
    if (!url || !url[0] || !markup) return kFail;
    // Replaces an earlier entry for the URL. A page already open keeps its elements until the URL
    // is opened again.
    Source& s = TheState().pages[url];
    s.markup = markup;
    s.storedPath = storedPath ? storedPath : "";
    s.failure = 0;
    return kOk;
  }
  fwResult AddFailure(const char* url, int32_t code) override {
    // Zero is refused because Open would take it for no failure.
    if (!url || !url[0] || code == 0) return kFail;
    Source& s = TheState().pages[url];
    s = Source{};
    s.failure = code;
    return kOk;
  }
  fwResult Clear() override {
    State& s = TheState();
    WithdrawFields();
    s.pages.clear();
    s.current.reset();
    s.foreign = 0;
    return kOk;
  }
  int32_t ForeignItemCount() override { return TheState().foreign; }
};

// The object of ENGINE_CLSID_AUTOMATION.
class EngineObject final : public fwRefCounted<IEngineObject> {
 public:
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_STANDIN_PAGES) return kFail;
    auto* pages = new (std::nothrow) PagesObject();
    if (!pages) return kFail;
    pages->SetOwner(m_owner);
    *out = static_cast<ICoreStandInPages*>(pages);
    return kOk;
  }
  fwResult GetAutomation(IEngineAutomation** out) override {
    return HandOut(new (std::nothrow) AutomationObject(), m_owner, out);
  }
};

}  // namespace

// The object goes out with neither an owner nor a reference set here. Lack of memory gives the
// same code as an unknown class.
fwResult cv_CreateAutomationObject(fwClassId id, IBase** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (id != ENGINE_CLSID_AUTOMATION) return FW_CM_E_INVALID_HANDLE;
  *out = new (std::nothrow) EngineObject();
  return *out ? kOk : FW_CM_E_INVALID_HANDLE;
}

// ------------------------------------------------------- the library

namespace {
// Null until the component's entry sets it; until then cv_Manager and cv_System answer null,
// NewBlock makes no blocks and Post drops its events.
fwSharedContext* g_sharedBlock = nullptr;
}  // namespace

void cv_SetSharedBlock(void* block) { g_sharedBlock = static_cast<fwSharedContext*>(block); }

fwComponentEntries* cv_Manager() {
  return g_sharedBlock ? static_cast<fwComponentEntries*>(g_sharedBlock->manager) : nullptr;
}

ISystem* cv_System() {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* middleware = cm ? cm->Entry(1) : nullptr;
  return middleware ? static_cast<ISystem*>(middleware->GetService()) : nullptr;
}
