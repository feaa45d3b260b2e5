// The stand-in engine's automation object, its document, collections,
// elements and location, over pages described in a small markup (see
// standins/core/cvStandIn.h).
#include "standins/core/cvAutomation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwWStrBlock.h"
#include "framework/ids/mwTestIds.h"
#include "framework/ids/stClassIds.h"
#include "framework/engine/cvEngine.h"
#include "standins/core/cvFrames.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvResources.h"
#include "standins/core/cvStandIn.h"
#include "standins/core/cvView.h"

namespace {

constexpr fwResult kOk = FW_OK;
constexpr fwResult kFail = FW_FAIL;

// A string block of the text from the engine heap, which the library
// releases; null without memory or a system interface.
fwWStrBlock* NewBlock(const std::string& utf8) {
  // The length limit counts UTF-16 units after conversion, not UTF-8 bytes. An empty text still
  // gets a block of its own, so callers can take null as a failure.
  std::u16string u = cv_ToUtf16(utf8);
  if (u.size() > fw_kWStrMaxLength) return nullptr;
  ISystem* sys = cv_System();
  void* memory = sys ? sys->Alloc(fw_WStrBlockBytes(int(u.size()))) : nullptr;
  return memory ? fw_WStrLayOut(memory, u.data(), int(u.size())) : nullptr;
}

using Element = cvElement;
using Page = cvPage;
using PagePtr = cvPagePtr;

// ------------------------------------------------------------------- state

struct Source {
  std::string markup;
  // May be empty: the page is then shown without its text being written to storage and without a
  // load-done event for a stored path.
  std::string storedPath;
  // Zero means the markup is to be shown. Any other value is the load code that Open reports in
  // place of the page.
  int32_t failure = 0;
};

// The one state behind all the objects handed out here, so two automation or pages objects
// obtained separately act on the same registry and the same shown page. Objects that refer to a
// page hold their own share of it and do not follow `current` when it changes.
struct State {
  std::map<std::string, Source> pages;
  PagePtr current;
  // Exactly the pairs posted to the test agent, kept because a field is withdrawn with the same
  // command and context it was registered with.
  std::vector<std::pair<uint32_t, uintptr_t>> registered;  // command, context
  int32_t foreign = 0;
  // Runs on across pages and is not reset by Clear or cv_EndRun, so a context left over from an
  // earlier page does not come to match a field of a later one.
  uintptr_t serials = 0;
};

State& TheState() {
  static State state;
  return state;
}

// Without a system interface the event is dropped silently. Words that carry text are bare
// pointers to the caller's strings, which the caller keeps alive for the length of the call.
void Post(uint32_t command, uintptr_t a, uintptr_t b) {
  if (ISystem* sys = cv_System()) sys->TestHandleEvent(command, a, b);
}

// Searches the shown page alone, by serial and not by position. The pointer leads into the page's
// element list, so it must not be kept past a change of page.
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
  Element* e = FindCurrent(context);
  if (!e || !text) return;
  if (e->tag == "textarea") {
    e->ownText = true;
    e->text = text;
  } else {
    e->Set("value", text);
  }
  State& s = TheState();
  // A found element implies a shown page, so `current` is not null here. The revision goes up
  // before the change is announced, so whoever reacts to the announcement already sees the new
  // number.
  ++s.current->revision;
  cv_PageChanged(s.current.get());
}

// The index counts this list's own options from 0, not page elements. With options A and B and
// index 1, A is passed over as number 0 and B is taken as number 1. An index past the last option
// changes nothing and fails.
uint32_t OnSelect(int32_t index, int32_t, uintptr_t context, uintptr_t) {
  State& s = TheState();
  Element* select = FindCurrent(context);
  if (!select || !s.current || index < 0) return kFail;
  int32_t n = 0;
  for (const Element& e : s.current->elements) {
    // The test for a negative parent has to come before the lookup, since the parent is used as a
    // position in the element list.
    if (e.tag != "option" || e.parent < 0 || s.current->elements[size_t(e.parent)].serial != select->serial) continue;
    if (n++ != index) continue;
    const std::string* value = e.Find("value");
    // The chosen option's value is copied onto the select element itself, where FieldObject::Value
    // finds it without going through the options again.
    select->Set("value", value ? *value : s.current->TextOf(e));
    select->Set("selectedindex", std::to_string(index));
    return kOk;
  }
  return kFail;
}

// Decides which inputs are offered to the test agent. This is narrower than what EditableObject
// calls editable: an input of type "email" is editable there but is not registered here.
bool IsTextField(const Element& e) {
  if (e.tag == "textarea") return true;
  if (e.tag != "input") return false;
  const std::string* type = e.Find("type");
  return !type || type->empty() || cv_SameNoCase(*type, "text") || cv_SameNoCase(*type, "password");
}

// Withdraws the whole list, so it has to run before RegisterFields adds the next page's fields;
// afterwards it would take those away too. The list is emptied even when there is no system
// interface to tell.
void WithdrawFields() {
  State& s = TheState();
  ISystem* sys = cv_System();
  for (const auto& [command, context] : s.registered) {
    if (sys) sys->TestWithdraw(command, context);
  }
  s.registered.clear();
}

// Expects an empty list and the new page already in `current`. The callback's address travels as
// the first word and the element's serial as the context that comes back to OnInput or OnSelect.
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
  // A component's place in the manager's table is its class block shifted right by 12 bits, so a
  // block of 0x3000 would be entry 3.
  fwComponent* storage = cm ? cm->Entry(int(CLSID_STORAGE_BLOCK >> 12)) : nullptr;
  if (!storage) return;
  IBase* object = nullptr;
  storage->CreateObject(CLSID_STORAGE_FILE, &object);
  if (!object) return;
  auto* file = static_cast<IStorageFile*>(object);
  if (!fw_Failed(file->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_CREATE | STG_OPEN_APPEND))) {
    size_t at = 0;
    while (at < text.size()) {
      // Writes at most 65536 bytes at a time and moves on by what was really written, so a short
      // write is continued where it stopped. A text of 150000 bytes goes out as 65536, 65536 and
      // 18928 if each write is complete.
      int32_t chunk = int32_t(std::min<size_t>(text.size() - at, 0x10000));
      int32_t written = 0;
      // A write that reports success but takes no bytes must end the loop as well, or it would
      // repeat the same chunk forever.
      if (fw_Failed(file->Write(text.data() + at, chunk, &written)) || written <= 0) break;
      at += size_t(written);
    }
    file->Close();
  }
  // Released whether or not the file could be opened, whereas Close belongs to a successful Open.
  file->Release();
}

// Makes a page the one shown: its fields go to the test agent, its text to
// the stored path, and the load is reported as a new page (or as the failure
// of the load, whose error page is then shown).
void Show(const PagePtr& page, const std::string& storedPath, const std::string& text, int32_t failure) {
  State& s = TheState();
  // The order matters: the old page's fields are withdrawn first, then the page is exchanged, then
  // the new fields are registered, since RegisterFields reads the page from the state.
  WithdrawFields();
  s.current = page;
  RegisterFields();
  if (failure) {
    // A failed load reports an empty address and then its code, and stops there: nothing is stored
    // and no load-done events follow, though the error page's fields are already registered.
    Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(""));
    Post(MW_TEST_UOPEN, uint32_t(failure), 0);
    return;
  }
  // The text is stored before any event is posted, so that the file has been written by the time
  // the load-done event names its path.
  if (!storedPath.empty()) StorePage(storedPath, text);
  // A copy, so that the pointer handed to the event does not depend on the page's own string while
  // the receiver runs.
  std::string shown = page->url;
  Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(shown.c_str()));
  Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_NEW_PAGE), 0);
  if (!storedPath.empty()) {
    Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_DONE), reinterpret_cast<uintptr_t>(storedPath.c_str()));
  }
  // One load-done event per image with a non-empty source, in page order and with the source as
  // the markup gives it, not resolved against the page. An image used twice is reported twice.
  for (const Element& e : page->elements) {
    const std::string* src = e.Find("src");
    if (e.tag == "img" && src && !src->empty()) {
      std::string image = *src;
      Post(MW_TEST_UOPEN, uint32_t(MW_TEST_LOAD_DONE), reinterpret_cast<uintptr_t>(image.c_str()));
    }
  }
}

// Addresses are matched exactly, and a registered entry is preferred to the network. The result
// tells merely that the request was taken: a load that fails still returns kOk and is reported
// through the events, while a null address is the one case that returns kFail.
fwResult Open(const char* url) {
  if (!url) return kFail;
  State& s = TheState();
  auto it = s.pages.find(url);
  if (it == s.pages.end() && cv_AgentLoad(url)) return kOk;  // through the network; reported when loaded
  if (it == s.pages.end() || it->second.failure) {
    // The page shown stays; the load fails.
    int32_t code = it == s.pages.end() ? CORE_LOAD_UNKNOWN_URL : it->second.failure;
    Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(""));
    Post(MW_TEST_UOPEN, uint32_t(code), 0);
    return kOk;
  }
  Source source = it->second;  // the callbacks below may change the registry
  // A new page is built at each opening, even of the same address. Objects made for the earlier
  // one keep showing that one, with whatever the user had entered in it.
  auto page = std::make_shared<Page>();
  page->url = url;
  cv_ParseMarkup(source.markup, *page, s.serials);
  Show(page, source.storedPath, source.markup, 0);
  return kOk;
}

// ----------------------------------------------------------------- objects

// Hands a new object out with one reference, owned by the same component.
template <class T, class Out>
fwResult HandOut(T* object, fwComponent* owner, Out** out) {
  // Takes over the object in all cases: with nowhere to put it, it is deleted here. A null object,
  // from a failed allocation, is passed on as null with kFail. Objects created inside a
  // QueryInterface must not go through here, because the wrapper around that call adds the
  // reference and they would end up with two.
  if (!out) {
    delete object;
    return kFail;
  }
  *out = object;
  if (!object) return kFail;
  object->SetOwner(owner);
  object->AddRef();
  return kOk;
}

// A collection item that refuses each interface it is asked for. CollectionObject hands it out for
// elements marked "opaque", so that callers meet an item that is not an element.
class OpaqueItem final : public fwRefObject {
 public:
  fwResult QueryInterface(fwClassId, void** out) override {
    if (out) *out = nullptr;
    return kFail;
  }
};

// A two-pass hand-out of a UTF-8 text as UTF-16 (see IEngineField).
fwResult GiveText(const std::string& utf8, char16_t* buffer, int32_t* length) {
  // Lengths are in UTF-16 units and include the closing zero. For "abc" a call with no buffer sets
  // the length to 4; a second call with room for 4 copies 8 bytes, while one with room for 3 fails
  // and leaves both buffer and length as they were. An empty text needs 1.
  if (!length) return kFail;
  std::u16string u = cv_ToUtf16(utf8);
  const int32_t needed = int32_t(u.size()) + 1;
  if (!buffer) {
    *length = needed;
    return kOk;
  }
  if (*length < needed) return CORE_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, u.c_str(), size_t(needed) * sizeof(char16_t));
  *length = needed;
  return kOk;
}

// A form field of a page: an input (CORE_IID_FIELD_INPUT), a select list
// (CORE_IID_FIELD_SELECT) or a text area (CORE_IID_FIELD_AREA). The value
// is the element's "value" attribute (a text area's text until one is set;
// a select list's chosen option's value or text); the other text is what
// the field shows (a select list's chosen option's text).
class FieldObject final : public fwRefCounted<IEngineField> {
 public:
  FieldObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult GetValue(char16_t* buffer, int32_t* length) override { return GiveText(Value(), buffer, length); }
  fwResult GetText(char16_t* buffer, int32_t* length) override {
    const Element& e = m_page->elements[m_index];
    if (e.tag == "select") {
      int option = Chosen();
      return GiveText(option < 0 ? std::string() : m_page->TextOf(m_page->elements[size_t(option)]), buffer, length);
    }
    return GiveText(Value(), buffer, length);
  }
  fwResult SetValue(const char16_t* text) override {
    if (!text) return kFail;
    std::u16string u(text);
    std::string value = cv_ToUtf8(u);
    // Three ways from here: a file input records the picked name apart from its value, other
    // fields take the text cut to their limit, and a select list accepts just a value that one of
    // its options has.
    Element& e = m_page->elements[m_index];
    if (e.tag != "select") {
      const std::string* type = e.Find("type");
      if (e.tag == "input" && type && cv_SameNoCase(*type, "file")) {
        // The file the user picked: only this call names it.
        e.Set(kCvPickedFile, value);
        ++m_page->revision;
        cv_PageChanged(m_page.get());
        return kOk;
      }
      // A field takes at most its maxlength characters.
      const std::string* most = e.Find("maxlength");
      // No maxlength attribute or a negative number means no limit, and 0 leaves the field empty.
      const long limit = most ? std::strtol(most->c_str(), nullptr, 10) : -1;
      if (limit >= 0 && (e.tag == "input" || e.tag == "textarea")) {
        // Counts characters by their UTF-8 lead bytes, so that the cut never falls inside one.
        // With a limit of 2, "aéb" advances 1 byte for "a" and 2 for "é" and is cut to 3 bytes. A
        // four-byte character counts as one, although it takes two units in UTF-16.
        size_t chars = 0, at = 0;
        while (at < value.size() && chars < size_t(limit)) {
          const unsigned char c = static_cast<unsigned char>(value[at]);
          at += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
          ++chars;
        }
        // The last step can pass the end if the final sequence is incomplete; without the minimum,
        // resize would then lengthen the value with zero bytes.
        value.resize(std::min(at, value.size()));
      }
      e.Set("value", value);
      ++m_page->revision;
      cv_PageChanged(m_page.get());
      return kOk;
    }
    // `n` is the option's number within this list, which is what "selectedindex" holds, whereas
    // `i` is its position in the page. The first option with an equal value wins; without one the
    // list stays as it was.
    int n = 0;
    for (size_t i = 0; i < m_page->elements.size(); ++i) {
      const Element& o = m_page->elements[i];
      if (o.tag != "option" || o.parent != int(m_index)) continue;
      if (OptionValue(o) == value) {
        e.Set("value", value);
        e.Set("selectedindex", std::to_string(n));
        ++m_page->revision;
        cv_PageChanged(m_page.get());
        return kOk;
      }
      ++n;
    }
    return CORE_E_NOT_FOUND;
  }
  fwResult GetName(char16_t* buffer, int32_t* length) override {
    const std::string* name = m_page->elements[m_index].Find("name");
    return GiveText(name ? *name : std::string(), buffer, length);
  }
  fwResult GetType(char16_t* buffer, int32_t* length) override {
    const Element& e = m_page->elements[m_index];
    if (e.tag == "select") return GiveText(e.Find("multiple") ? "select-multiple" : "select-one", buffer, length);
    // An element other than an input or select list answers with its tag name, such as "textarea".
    if (e.tag != "input") return GiveText(e.tag, buffer, length);
    const std::string* type = e.Find("type");
    std::string t = type ? cv_Lower(*type) : std::string("text");
    static const char* const kKnown[] = {"text",  "password", "search", "email",  "url",    "tel",   "number",
                                         "hidden", "checkbox", "radio",  "submit", "reset",  "button", "file",
                                         "image", "date",     "color",  "range",  "month",  "week",  "time",
                                         "datetime-local"};
    // A type outside the table is treated as a plain text field, as browsers do: "EMAIL" is given
    // as "email", but "foo" as "text".
    bool known = false;
    for (const char* kind : kKnown) known = known || t == kind;
    return GiveText(known ? t : std::string("text"), buffer, length);
  }
  // Whether a point of the window showing the page (the page position less
  // the scroll position) lies on the field; 1 when no view shows it.
  fwResult HitTest(int32_t* x, int32_t* y, uint8_t* out) override {
    if (!out) return kFail;
    *out = 1;
    // The answer is already 1 here, so a missing coordinate or a page that no view shows counts as
    // a hit. It becomes 0 once there are rectangles to test against.
    std::vector<fwRect> runs;
    int32_t sx = 0, sy = 0;
    if (!x || !y || !cv_ElementRuns(m_page.get(), m_index, &runs) || !cv_PageScroll(m_page.get(), &sx, &sy))
      return kOk;
    // The sum is made in 64 bits because two large 32-bit values could overflow. A window y of 10
    // on a page scrolled by 200 becomes 210, which hits a run from 200 to 220; a sum of 220 would
    // miss it, as the right and bottom edges lie outside.
    const int64_t px = int64_t(*x) + sx, py = int64_t(*y) + sy;
    *out = 0;
    for (const fwRect& r : runs) {
      if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) *out = 1;
    }
    return kOk;
  }

 private:
  // An option without a value attribute stands for its text. An attribute that is present but
  // empty counts as the value.
  std::string OptionValue(const Element& o) const {
    const std::string* v = o.Find("value");
    return v ? *v : m_page->TextOf(o);
  }
  // The chosen option's element index (the first option when none is
  // chosen), or -1.
  int Chosen() const {
    // A "selectedindex" recorded by an earlier choice outranks the markup's "selected" mark. With
    // three options and the second marked, the second is returned until a choice is recorded;
    // after "selectedindex" becomes 2, it is the third. A number past the end falls back to the
    // first option. The result is a position in the page's elements, not an option number.
    const Element& e = m_page->elements[m_index];
    const std::string* chosen = e.Find("selectedindex");
    int want = chosen ? std::atoi(chosen->c_str()) : 0;
    int n = 0, first = -1;
    for (size_t i = 0; i < m_page->elements.size(); ++i) {
      const Element& o = m_page->elements[i];
      if (o.tag != "option" || o.parent != int(m_index)) continue;
      if (first < 0) first = int(i);
      if (!chosen && o.Find("selected")) return int(i);
      if (n++ == want && chosen) return int(i);
    }
    return first;
  }
  std::string Value() const {
    const Element& e = m_page->elements[m_index];
    if (e.tag == "select") {
      // Set by SetValue or OnSelect when a choice is made, so it comes before working the choice
      // out from the options.
      if (const std::string* v = e.Find("value")) return *v;
      int option = Chosen();
      return option < 0 ? std::string() : OptionValue(m_page->elements[size_t(option)]);
    }
    if (e.tag == "input") {
      const std::string* type = e.Find("type");
      // Asked before the value attribute is looked at, because SetValue keeps a picked file under
      // its own key and not as the value.
      if (type && cv_SameNoCase(*type, "file")) return m_page->FieldValue(e);
    }
    if (const std::string* v = e.Find("value")) return *v;
    return e.tag == "textarea" ? m_page->TextOf(e) : std::string();
  }

  // A share in the page, so the field can still be read after another page is shown or the
  // registry is cleared. The index is not checked again in the methods; whoever creates the object
  // must pass a valid one.
  PagePtr m_page;
  size_t m_index;
};

// An element's rectangles (CORE_IID_GEOMETRY) as the view that shows its
// page lays it out: kind CORE_GEOMETRY_BORDER_BOX its border box, any
// other kind the union of its runs; a part one run, a point the run under
// it.
class GeometryObject final : public fwRefCounted<IEngineGeometry> {
 public:
  GeometryObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult GetRect(int32_t kind, fwRect* out) override {
    if (kind == CORE_GEOMETRY_BORDER_BOX) return out && cv_ElementBox(m_page.get(), m_index, out) ? kOk : CORE_E_NOT_FOUND;
    std::vector<fwRect> runs;
    if (!out || !cv_ElementRuns(m_page.get(), m_index, &runs)) return CORE_E_NOT_FOUND;
    // Starting from the first run needs a list that is not empty, so this relies on cv_ElementRuns
    // succeeding only when it found a run. Runs (0,0,50,10) and (0,10,30,20) join to (0,0,50,20).
    fwRect all = runs.front();
    for (const fwRect& r : runs) {
      all = fwRect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom));
    }
    *out = all;
    return kOk;
  }
  fwResult GetPartRect(int32_t index, fwRect* out) override {
    std::vector<fwRect> runs;
    if (!out || !cv_ElementRuns(m_page.get(), m_index, &runs)) return CORE_E_NOT_FOUND;
    if (index < 0 || size_t(index) >= runs.size()) return CORE_E_NOT_FOUND;
    *out = runs[size_t(index)];
    return kOk;
  }
  fwResult GetPointRect(const fwPoint* point, fwRect* out) override {
    // The point is compared with the runs directly, without the scroll position that
    // FieldObject::HitTest adds, so it has to be given in page coordinates. Where runs overlap,
    // the first one is returned.
    std::vector<fwRect> runs;
    if (!point || !out || !cv_ElementRuns(m_page.get(), m_index, &runs)) return CORE_E_NOT_FOUND;
    for (const fwRect& r : runs) {
      if (point->x >= r.left && point->x < r.right && point->y >= r.top && point->y < r.bottom) {
        *out = r;
        return kOk;
      }
    }
    return CORE_E_NOT_FOUND;
  }

 private:
  PagePtr m_page;
  size_t m_index;
};

// An element's editable-text interface (CORE_IID_EDITABLE): an input of a
// text kind (no type, "text", "password", "search", "email", "url", "tel",
// "number") or a text area is edited by the user, unless it is disabled or
// read-only; the tag name is lower case.
class EditableObject final : public fwRefCounted<IEngineEditable> {
 public:
  EditableObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult IsEditableText(uint8_t* out) override {
    if (!out) return kFail;
    const Element& e = m_page->elements[m_index];
    bool editable = e.tag == "textarea";
    if (e.tag == "input") {
      const std::string* type = e.Find("type");
      std::string t = type ? *type : "text";
      for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
      for (const char* kind : {"text", "password", "search", "email", "url", "tel", "number", "file"}) {
        if (t == kind) editable = true;
      }
    }
    // A disabled or read-only field is not edited by the user.
    if (e.Find("disabled") || e.Find("readonly")) editable = false;
    *out = editable ? 1 : 0;
    return kOk;
  }
  fwResult GetTagName(char16_t* buffer, int32_t* length) override {
    return GiveText(m_page->elements[m_index].tag, buffer, length);
  }

 private:
  PagePtr m_page;
  size_t m_index;
};

// An element's place (CORE_IID_ELEMENT_NODE): its page's document.
class ElementNodeObject final : public fwRefCounted<IEngineElementNode> {
 public:
  explicit ElementNodeObject(PagePtr page) : m_page(std::move(page)) {}
  // Defined further down, because it creates a DocumentObject and needs that class complete. The
  // methods that return collections are placed after CollectionObject for the same reason.
  fwResult GetOwnerDocument(IBase** out) override;

 private:
  PagePtr m_page;
};

// A document's address, title and forms (CORE_IID_HTML_DOCUMENT).
class HtmlDocumentObject final : public fwRefCounted<IEngineHtmlDocument> {
 public:
  explicit HtmlDocumentObject(PagePtr page) : m_page(std::move(page)) {}
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveText(m_page->url, buffer, length); }
  fwResult GetTitle(char16_t* buffer, int32_t* length) override { return GiveText(m_page->title, buffer, length); }
  fwResult GetForms(IEngineCollection** out) override;

 private:
  PagePtr m_page;
};

// A form element (CORE_IID_FORM): the controls it holds.
class FormObject final : public fwRefCounted<IEngineForm> {
 public:
  FormObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult GetElements(IEngineCollection** out) override;

 private:
  PagePtr m_page;
  size_t m_index;
};

// A FRAME or IFRAME element (CORE_IID_FRAME_ELEMENT, CORE_IID_IFRAME_ELEMENT).
class FrameElementObject final : public fwRefCounted<IEngineFrameElement> {
 public:
  FrameElementObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult GetSrc(char16_t* buffer, int32_t* length) override {
    return GiveText(cv_FrameSrc(*m_page, m_index), buffer, length);
  }
  fwResult GetContentDocument(IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    cvPagePtr document = cv_FrameDocument(*m_page, m_index);
    // A frame without a document is told apart from a bad argument by its own code, with the
    // result already null.
    if (!document) return CORE_E_NOT_FOUND;
    IEngineDocument* object = nullptr;
    fwResult r = cv_NewDocument(document, m_owner, &object);
    *out = object;
    return r;
  }

 private:
  PagePtr m_page;
  size_t m_index;
};

// Gives itself out as the plain element and makes a separate small object for each other
// interface. These share the page and index, so a value set through a field object is seen by
// GetAttribute here. Which of them are available depends on the element's tag.
class ElementObject final : public fwRefCounted<IEngineElement> {
 public:
  ElementObject(PagePtr page, size_t index) : m_page(std::move(page)), m_index(index) {}
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id == ENGINE_IID_ELEMENT) {
      *out = static_cast<IEngineElement*>(this);
      return kOk;
    }
    if (id == CORE_IID_ELEMENT_NODE) {
      // A new object: the caller's QueryInterface wrapper adds its reference.
      auto* node = new (std::nothrow) ElementNodeObject(m_page);
      if (!node) return kFail;
      node->SetOwner(m_owner);
      *out = static_cast<IEngineElementNode*>(node);
      return kOk;
    }
    if (id == CORE_IID_GEOMETRY) {
      // A new object: the caller's QueryInterface wrapper adds its reference.
      auto* geometry = new (std::nothrow) GeometryObject(m_page, m_index);
      if (!geometry) return kFail;
      geometry->SetOwner(m_owner);
      *out = static_cast<IEngineGeometry*>(geometry);
      return kOk;
    }
    if (id == CORE_IID_EDITABLE) {
      // A new object: the caller's QueryInterface wrapper adds its reference.
      auto* editable = new (std::nothrow) EditableObject(m_page, m_index);
      if (!editable) return kFail;
      editable->SetOwner(m_owner);
      *out = static_cast<IEngineEditable*>(editable);
      return kOk;
    }
    const std::string& tag = m_page->elements[m_index].tag;
    if (id == CORE_IID_FORM || id == CORE_IID_FRAME_ELEMENT || id == CORE_IID_IFRAME_ELEMENT) {
      // A new object: the caller's QueryInterface wrapper adds its reference.
      if (id == CORE_IID_FORM && tag == "form") {
        auto* form = new (std::nothrow) FormObject(m_page, m_index);
        if (!form) return kFail;
        form->SetOwner(m_owner);
        *out = static_cast<IEngineForm*>(form);
        return kOk;
      }
      // Each frame kind answers to its own id alone. A form request on an element that is not a
      // form also arrives here, finds `frame` false and fails through the same null check as an
      // allocation that did not succeed.
      const bool frame = (id == CORE_IID_FRAME_ELEMENT && tag == "frame") ||
                         (id == CORE_IID_IFRAME_ELEMENT && tag == "iframe");
      auto* object = frame ? new (std::nothrow) FrameElementObject(m_page, m_index) : nullptr;
      if (!object) return kFail;
      object->SetOwner(m_owner);
      *out = static_cast<IEngineFrameElement*>(object);
      return kOk;
    }
    // Text fields answer the select list's interface too, for its hit test.
    const bool editable = cv_IsEditableKind(cv_FieldKind(m_page->elements[m_index]));
    // The same FieldObject serves all three ids and goes by the tag, not by the id asked for. An
    // editable input therefore answers both the input and the select id, but still behaves as an
    // input.
    const bool field = (id == CORE_IID_FIELD_INPUT && tag == "input") ||
                       (id == CORE_IID_FIELD_SELECT && (tag == "select" || editable)) ||
                       (id == CORE_IID_FIELD_AREA && tag == "textarea");
    if (!field) return kFail;
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* object = new (std::nothrow) FieldObject(m_page, m_index);
    if (!object) return kFail;
    object->SetOwner(m_owner);
    *out = static_cast<IEngineField*>(object);
    return kOk;
  }
  fwResult GetAttribute(const char* name, uintptr_t, fwWStrBlock** out) override {
    if (!out || !name) return kFail;
    const std::string* value = m_page->elements[m_index].Find(name);
    *out = value ? NewBlock(*value) : nullptr;
    // A missing attribute is a success with a null block, while a present one whose block could
    // not be made is a failure. Callers have to look at the block as well as the result.
    return (!value || *out) ? kOk : kFail;
  }
  fwResult GetText(fwWStrBlock** out, uintptr_t) override {
    if (!out) return kFail;
    *out = nullptr;
    const auto& e = m_page->elements[m_index];
    // A page can mark an element "unreadable" to make reading its text fail on purpose.
    if (e.Marked("unreadable")) return kFail;
    *out = NewBlock(m_page->TextOf(e));
    return *out ? kOk : kFail;
  }

 private:
  PagePtr m_page;
  size_t m_index;
};

// Holds the positions found when it was created, in page order. Items are made on request, so
// asking twice for the same index yields two objects for one element.
class CollectionObject final : public fwRefCounted<IEngineCollection> {
 public:
  CollectionObject(PagePtr page, std::vector<size_t> items) : m_page(std::move(page)), m_items(std::move(items)) {}
  fwResult Item(int32_t index, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (index < 0 || size_t(index) >= m_items.size()) return kFail;
    size_t at = m_items[size_t(index)];
    // Opaque elements keep their place and are counted in the length; they succeed here and refuse
    // later, when asked for an interface.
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
  fwResult GetHref(char* buffer, int32_t* size) override {
    if (!size) return kFail;
    const std::string& url = m_page->url;
    // Unlike GiveText, the size reported leaves out the closing zero, and it is set even when the
    // call fails. For an address of 20 bytes the size becomes 20, but the buffer needs 21; with
    // room for 20 it receives an empty string and kFail.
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

class DocumentNodeObject final : public fwRefCounted<IEngineDocumentNode> {
 public:
  fwResult OnForeignItem() override {
    // Counted in the shared state, since this object is made anew for each request; PagesObject
    // reports the total.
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
    if (id == CORE_IID_HTML_DOCUMENT) {
      // A new object: the caller's QueryInterface wrapper adds its reference.
      auto* html = new (std::nothrow) HtmlDocumentObject(m_page);
      if (!html) return kFail;
      html->SetOwner(m_owner);
      *out = static_cast<IEngineHtmlDocument*>(html);
      return kOk;
    }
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
    std::string tag = cv_ToUtf8(fw_WStrText(tagName), size_t(fw_WStrLength(tagName)));
    std::vector<size_t> items;
    for (size_t i = 0; i < m_page->elements.size(); ++i) {
      if (cv_SameNoCase(m_page->elements[i].tag, tag)) items.push_back(i);
    }
    // No matching element is still a success, with a collection of length 0.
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
  fwResult GetLinkUrl(int32_t number, fwWStrBlock** out) override {
    if (!out) return kFail;
    *out = nullptr;
    int32_t n = 0;
    for (const auto& e : m_page->elements) {
      const std::string* href = e.Find("href");
      if ((e.tag != "a" && e.tag != "wml:anchor") || !href) continue;
      // Links are numbered from 1, and anchors without an href do not count: with a link, a bare
      // named anchor and another link, number 2 is the last of them. Zero or a negative number
      // never matches and fails.
      if (++n == number) {
        // Relative to the page; absolute addresses stay as they are.
        *out = NewBlock(m_page->url.empty() ? *href : cv_ResolveUrl(m_page->url, *href));
        return *out ? kOk : kFail;
      }
    }
    return kFail;
  }

 private:
  PagePtr m_page;
};

// The controls of a form element, as HTML lists a form's elements.
fwResult FormObject::GetElements(IEngineCollection** out) {
  std::vector<size_t> items;
  for (size_t i = 0; i < m_page->elements.size(); ++i) {
    const std::string& tag = m_page->elements[i].tag;
    const bool control = tag == "input" || tag == "select" || tag == "textarea" || tag == "button" ||
                         tag == "fieldset" || tag == "output" || tag == "object";
    // The page decides which form a control belongs to; that form's position is compared with this
    // one's, so controls of other forms on the page are left out.
    if (control && m_page->FormOf(i) == int(m_index)) items.push_back(i);
  }
  return HandOut(new (std::nothrow) CollectionObject(m_page, std::move(items)), m_owner, out);
}

fwResult HtmlDocumentObject::GetForms(IEngineCollection** out) {
  std::vector<size_t> items;
  for (size_t i = 0; i < m_page->elements.size(); ++i) {
    if (m_page->elements[i].tag == "form") items.push_back(i);
  }
  return HandOut(new (std::nothrow) CollectionObject(m_page, std::move(items)), m_owner, out);
}

fwResult ElementNodeObject::GetOwnerDocument(IBase** out) {
  if (!out) return kFail;
  IEngineDocument* document = nullptr;
  fwResult r = HandOut(new (std::nothrow) DocumentObject(m_page), m_owner, &document);
  *out = document;
  return r;
}

class AutomationObject final : public fwRefCounted<IEngineAutomation> {
 public:
  fwResult OpenUrl(const char* url, uintptr_t) override { return Open(url); }
  fwResult GetDocument(IEngineDocument** out) override {
    if (!out) return kFail;
    *out = nullptr;
    State& s = TheState();
    // Before any page is shown this succeeds with a null document, so callers must test the
    // pointer too.
    if (!s.current) return kOk;
    return HandOut(new (std::nothrow) DocumentObject(s.current), m_owner, out);
  }
};

class PagesObject final : public fwRefCounted<ICoreStandInPages> {
 public:
  fwResult AddPage(const char* url, const char* markup, const char* storedPath) override {
    if (!url || !url[0] || !markup) return kFail;
    // Registering an address again replaces its earlier entry, and clearing the failure lets a
    // formerly failing address load. A page already on show is not touched until the address is
    // opened again.
    Source& s = TheState().pages[url];
    s.markup = markup;
    s.storedPath = storedPath ? storedPath : "";
    s.failure = 0;
    return kOk;
  }
  fwResult AddFailure(const char* url, int32_t code) override {
    // A code of 0 is refused because 0 in the entry stands for a page that loads.
    if (!url || !url[0] || code == 0) return kFail;
    Source& s = TheState().pages[url];
    s = Source{};
    s.failure = code;
    return kOk;
  }
  fwResult Clear() override {
    State& s = TheState();
    // Within a run the view is released and the fields are properly withdrawn, since the test
    // agent is still there to be told; cv_EndRun instead just forgets both.
    cv_ReleaseAgentView();
    WithdrawFields();
    s.pages.clear();
    s.current.reset();
    s.foreign = 0;
    return kOk;
  }
  int32_t ForeignItemCount() override { return TheState().foreign; }
  int32_t PendingResources() override {
    const cvPagePtr& page = TheState().current;
    // Only a view's loads give a page resources, of the network's kind.
    return page && page->resources ? int32_t(static_cast<cvResources*>(page->resources.get())->Pending()) : 0;
  }
};

// The object of ENGINE_CLSID_AUTOMATION.
class EngineObject final : public fwRefCounted<IEngineObject> {
 public:
  // The registry of pages is reached through this interface and the browsing side through
  // GetAutomation. Both give new objects that work on the shared state, so it does not matter how
  // many are made.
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

// With a page and no failure the page is shown and its body stored; with both, it is shown as the
// error page and not stored; with a failure alone, just the events go out. With neither, nothing
// happens.
void cv_ShowPage(const cvPagePtr& page, int32_t failure) {
  if (page) {
    Show(page, failure ? std::string() : std::string(CORE_SHOWN_PAGE_PATH), page->body, failure);
  } else if (failure) {
    // The page shown stays; the load failed.
    Post(MW_TEST_WAPCON, 1, reinterpret_cast<uintptr_t>(""));
    Post(MW_TEST_UOPEN, uint32_t(failure), 0);
  }
}

// Returned by reference so that pages parsed elsewhere can draw from the same counter and their
// serials stay distinct from those of pages opened here.
uintptr_t& cv_Serials() { return TheState().serials; }

fwResult cv_NewElement(const cvPagePtr& page, size_t index, fwComponent* owner, IBase** out) {
  if (!out) return kFail;
  *out = nullptr;
  // The bounds check belongs here, because the element object and the ones it makes use the index
  // without testing it.
  if (!page || index >= page->elements.size()) return kFail;
  IEngineElement* element = nullptr;
  fwResult r = HandOut(new (std::nothrow) ElementObject(page, index), owner, &element);
  *out = element;
  return r;
}

fwResult cv_NewDocument(const cvPagePtr& page, fwComponent* owner, IEngineDocument** out) {
  if (!page) {
    if (out) *out = nullptr;
    return kFail;
  }
  return HandOut(new (std::nothrow) DocumentObject(page), owner, out);
}

fwResult cv_CreateAutomationObject(fwClassId id, IBase** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (id != ENGINE_CLSID_AUTOMATION) return FW_CM_E_INVALID_HANDLE;
  *out = new (std::nothrow) EngineObject();
  return *out ? kOk : FW_CM_E_INVALID_HANDLE;
}

// ------------------------------------------------------- the library

namespace {
// Not owned. Each lookup of the manager and the system interface starts from it, so while it is
// null events are dropped and no string blocks can be made.
fwSharedContext* g_sharedBlock = nullptr;
// Lets the component's destructor tell whether it is still the current one; an older instance then
// leaves the newer one's state alone.
fwComponent* g_component = nullptr;
}  // namespace

void cv_SetComponent(fwComponent* component) { g_component = component; }

// Has to run while the module's memory is still attached, because the state is static and would
// otherwise carry pages of this run's heap into the next. The registered fields are dropped
// without telling the test agent.
void cv_EndRun() {
  cv_AbandonAgentView();
  State& s = TheState();
  s.registered.clear();
  s.current.reset();
  s.pages.clear();
  s.foreign = 0;
}
fwComponent* cv_Component() { return g_component; }

void cv_SetSharedBlock(void* block) { g_sharedBlock = static_cast<fwSharedContext*>(block); }

const fwSharedContext* cv_SharedContext() { return g_sharedBlock; }

fwComponentEntries* cv_Manager() {
  return g_sharedBlock ? static_cast<fwComponentEntries*>(g_sharedBlock->manager) : nullptr;
}

ISystem* cv_System() {
  // Looked up anew at each call and not cached, so a new shared block takes effect at once. Any
  // missing link on the way, from the block to the service of entry 1, gives null, which callers
  // must expect.
  fwComponentEntries* cm = cv_Manager();
  fwComponent* middleware = cm ? cm->Entry(1) : nullptr;
  return middleware ? static_cast<ISystem*>(middleware->GetService()) : nullptr;
}
