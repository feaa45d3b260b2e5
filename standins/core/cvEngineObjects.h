// Inside the stand-in core's view: the plain objects it hands out (load
// requests, meta lists, load errors, settings, history and its entries,
// pages). UI thread.
#pragma once

#include "standins/core/cvViewInternal.h"

namespace cvview {

// A load request filled in through its setters and read back by the view. URL and method are kept
// as the UTF-16 given and converted to UTF-8 on each Url() or Method() call, while headers are
// stored in UTF-8 at once. Neither URL nor method is checked here beyond the null test.
class RequestObject final : public fwRefCounted<IEngineRequest> {
 public:
  fwResult SetUrl(const char16_t* url) override {
    if (!url) return kFail;
    m_url = U16(url);
    return kOk;
  }
  fwResult SetMethod(const char16_t* method) override {
    if (!method) return kFail;
    m_method = U16(method);
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveText(m_url, buffer, length); }
  fwResult GetMethod(char16_t* buffer, int32_t* length) override { return GiveText(m_method, buffer, length); }
  fwResult SetHeader(const char16_t* name, const char16_t* value) override {
    // An empty name is refused but an empty value is stored, so a header can be present with no
    // text.
    if (!name || !name[0] || !value) return kFail;
    std::string n = cv_ToUtf8(U16(name));
    // Names match without regard to case, so each header has one entry. Setting "Accept" and then
    // "accept" replaces the value in place and keeps the first spelling and position.
    for (auto& h : m_headers) {
      if (cv_SameNoCase(h.first, n)) {
        h.second = cv_ToUtf8(U16(value));
        return kOk;
      }
    }
    m_headers.push_back({n, cv_ToUtf8(U16(value))});
    return kOk;
  }
  fwResult GetHeader(const char16_t* name, char16_t* buffer, int32_t* length) override {
    if (!name) return kFail;
    std::string value;
    // A header that was not set gives CORE_E_NOT_FOUND, which a caller can tell from one set to an
    // empty value.
    if (!Header(cv_ToUtf8(U16(name)), &value)) return CORE_E_NOT_FOUND;
    return GiveUtf8(value, buffer, length);
  }

  // Leaves *value untouched when it returns false, so the caller's own default survives.
  bool Header(const std::string& name, std::string* value) const {
    for (const auto& h : m_headers) {
      if (cv_SameNoCase(h.first, name)) {
        *value = h.second;
        return true;
      }
    }
    return false;
  }
  std::string Url() const { return cv_ToUtf8(m_url); }
  std::string Method() const { return cv_ToUtf8(m_method); }
  // What a form's POST sends (null for a GET).
  void SetPost(std::shared_ptr<const cvPostData> post) {
    m_post = std::move(post);
    // Tests the member, because the parameter is empty after the move. The method is overwritten
    // either way: SetMethod("PUT") followed by SetPost(null) ends as GET. A different method for a
    // request with form data has to be set after SetPost, and SetMethod leaves the data in place.
    m_method = m_post ? u"POST" : u"GET";
  }
  const std::shared_ptr<const cvPostData>& Post() const { return m_post; }

 private:
  std::shared_ptr<const cvPostData> m_post;
  std::u16string m_url;
  std::u16string m_method = u"GET";
  std::vector<std::pair<std::string, std::string>> m_headers;
};

// Name and value pairs in the order they were added. Add does not look for an existing name, so
// repeated names stay as separate entries, each reached by its own index.
class MetaListObject final : public fwRefCounted<IEngineMetaList> {
 public:
  fwResult GetCount(int32_t* out) override {
    if (!out) return kFail;
    *out = int32_t(m_items.size());
    return kOk;
  }
  fwResult GetName(int32_t index, char16_t* buffer, int32_t* length) override {
    if (index < 0 || size_t(index) >= m_items.size()) return CORE_E_NOT_FOUND;
    return GiveText(m_items[size_t(index)].first, buffer, length);
  }
  fwResult GetValue(int32_t index, char16_t* buffer, int32_t* length) override {
    if (index < 0 || size_t(index) >= m_items.size()) return CORE_E_NOT_FOUND;
    return GiveText(m_items[size_t(index)].second, buffer, length);
  }
  fwResult Add(const char16_t* name, const char16_t* value) override {
    if (!name || !value) return kFail;
    m_items.push_back({U16(name), U16(value)});
    return kOk;
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> m_items;
};

// A load error whose values are fixed at construction. The texts are held as UTF-8 and converted
// when a caller asks for them.
class ErrorObject final : public fwRefCounted<IEngineError> {
 public:
  ErrorObject(int32_t code, int32_t detail, std::string text, std::string url)
      : m_code(code), m_detail(detail), m_text(std::move(text)), m_url(std::move(url)) {}
  fwResult GetCode(int32_t* out) override {
    if (!out) return kFail;
    *out = m_code;
    return kOk;
  }
  fwResult GetText(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_text, buffer, length); }
  fwResult GetDetail(int32_t* out) override {
    if (!out) return kFail;
    *out = m_detail;
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_url, buffer, length); }

 private:
  int32_t m_code;
  int32_t m_detail;
  std::string m_text;
  std::string m_url;
};

// Settings by numeric id, with one map for each kind of value. The same id may be set as an int,
// an int2 and a bool without one replacing another. The last argument of the setters is ignored.
class SettingsObject final : public fwRefCounted<IEngineSettings> {
 public:
  fwResult SetInt(uint32_t id, int32_t value, uint8_t) override { return Put(m_ints, id, value); }
  fwResult GetInt(uint32_t id, int32_t* out) override { return Get(m_ints, id, out); }
  fwResult SetInt2(uint32_t id, int32_t value, uint8_t) override { return Put(m_ints2, id, value); }
  fwResult GetInt2(uint32_t id, int32_t* out) override { return Get(m_ints2, id, out); }
  fwResult SetBool(uint32_t id, uint8_t value, uint8_t) override { return Put(m_bools, id, value); }
  fwResult GetBool(uint32_t id, uint8_t* out) override { return Get(m_bools, id, out); }
  fwResult SetSize(uint32_t id, int32_t width, int32_t height, uint8_t) override {
    return Put(m_sizes, id, std::make_pair(width, height));
  }
  fwResult GetSize(uint32_t id, int32_t* width, int32_t* height) override {
    auto it = m_sizes.find(id);
    // Both pointers are needed: with either one null nothing is written, so a caller can't get
    // half a size.
    if (it == m_sizes.end() || !width || !height) return CORE_E_NOT_FOUND;
    *width = it->second.first;
    *height = it->second.second;
    return kOk;
  }
  fwResult SetString(uint32_t id, const char16_t* text, uint8_t) override {
    if (!text) return kFail;
    return Put(m_strings, id, U16(text));
  }
  fwResult GetString(uint32_t id, char16_t* buffer, int32_t* length) override {
    auto it = m_strings.find(id);
    if (it == m_strings.end()) return CORE_E_NOT_FOUND;
    return GiveText(it->second, buffer, length);
  }

  // Empty when the setting was never made. Lower case lets the result be compared with charset
  // names directly.
  std::string DefaultCharset() const {
    auto it = m_strings.find(CORE_SETTING_DEFAULT_CHARSET);
    return it == m_strings.end() ? std::string() : cv_Lower(cv_ToUtf8(it->second));
  }

 private:
  template <class Map, class V>
  static fwResult Put(Map& map, uint32_t id, V value) {
    map[id] = std::move(value);
    return kOk;
  }
  template <class Map, class V>
  static fwResult Get(const Map& map, uint32_t id, V* out) {
    auto it = map.find(id);
    // An id never set is an error rather than a zero, and *out keeps what it held. A null out
    // gives the same code.
    if (it == map.end() || !out) return CORE_E_NOT_FOUND;
    *out = it->second;
    return kOk;
  }
  std::map<uint32_t, int32_t> m_ints, m_ints2;
  std::map<uint32_t, uint8_t> m_bools;
  std::map<uint32_t, std::pair<int32_t, int32_t>> m_sizes;
  std::map<uint32_t, std::u16string> m_strings;
};

// One visited page. The list and the entry objects handed out share it by pointer, so a zoom set
// through an entry object is seen by the list too.
struct HistoryItem {
  std::string url;
  // The form data the entry's page was sent with (null for a GET).
  std::shared_ptr<const cvPostData> post;
  std::string title;
  int32_t zoom = CORE_HISTORY_ZOOM;
  int32_t contentKind = CORE_HISTORY_CONTENT_KIND;
  int32_t metaZoom = CORE_HISTORY_META_ZOOM;
};
using HistoryItemPtr = std::shared_ptr<HistoryItem>;

// The entries from oldest to newest, with current as the index of the one shown. It is -1 before
// the first Push and after a Clear.
struct HistoryList {
  std::vector<HistoryItemPtr> items;
  int32_t current = -1;
  int32_t maxCount = 100;

  HistoryItemPtr At(int32_t offset) const {
    // Added in 64 bits so that an extreme offset can't overflow. With current 2, offset -1 gives
    // index 1 and offset 1 gives index 3, or null if there are only three entries.
    int64_t index = int64_t(current) + offset;
    if (current < 0 || index < 0 || index >= int64_t(items.size())) return nullptr;
    return items[size_t(index)];
  }
  int32_t IndexOf(const HistoryItemPtr& item) const {
    for (size_t i = 0; i < items.size(); ++i) {
      // Compares the pointers, not the URLs: two visits to one address are different entries.
      if (items[i] == item) return int32_t(i);
    }
    return -1;
  }
  // A new entry after the current one; the forward entries go, the oldest
  // beyond the maximum too.
  void Push(HistoryItemPtr item) {
    // With five entries and current 2, entries 3 and 4 are dropped and the new one becomes index
    // 3.
    if (current + 1 < int32_t(items.size())) items.resize(size_t(current + 1));
    items.push_back(std::move(item));
    while (maxCount > 0 && int32_t(items.size()) > maxCount) items.erase(items.begin());
    // Set after the trimming, since each erase at the front moves the indexes down by one. The new
    // entry is last, so it stays whatever the maximum.
    current = int32_t(items.size()) - 1;
  }
};
using HistoryListPtr = std::shared_ptr<HistoryList>;

// Holds its item by shared pointer, so it stays usable after the list has dropped the entry or
// been cleared.
class HistoryEntryObject final : public fwRefCounted<IEngineHistoryEntry> {
 public:
  explicit HistoryEntryObject(HistoryItemPtr item) : m_item(std::move(item)) {}
  fwResult GetTitle(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_item->title, buffer, length); }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_item->url, buffer, length); }
  fwResult GetZoom(int32_t* out) override { return Give(m_item->zoom, out); }
  fwResult SetZoom(int32_t percent) override {
    m_item->zoom = percent;
    return kOk;
  }
  fwResult GetContentKind(int32_t* out) override { return Give(m_item->contentKind, out); }
  fwResult SetContentKind(int32_t kind) override {
    m_item->contentKind = kind;
    return kOk;
  }
  fwResult GetMetaZoom(int32_t* out) override { return Give(m_item->metaZoom, out); }
  fwResult SetMetaZoom(int32_t percent) override {
    m_item->metaZoom = percent;
    return kOk;
  }
  const HistoryItemPtr& Item() const { return m_item; }

 private:
  static fwResult Give(int32_t value, int32_t* out) {
    if (!out) return kFail;
    *out = value;
    return kOk;
  }
  HistoryItemPtr m_item;
};

// A view onto a shared list: changes made here reach every other holder of that list.
class HistoryObject final : public fwRefCounted<IEngineHistory> {
 public:
  explicit HistoryObject(HistoryListPtr list) : m_list(std::move(list)) {}
  fwResult SetMaxCount(int32_t count) override {
    // At least one entry must be allowed, so trimming never empties a list that had any.
    if (count < 1) return kFail;
    m_list->maxCount = count;
    while (int32_t(m_list->items.size()) > count) {
      m_list->items.erase(m_list->items.begin());
      // Follows the entry as the indexes shift: with five entries, current 3 and a count of 3, two
      // erases leave current at 1, the same entry.
      if (m_list->current > 0) --m_list->current;
    }
    return kOk;
  }
  fwResult GetCount(int32_t* out) override { return Give(int32_t(m_list->items.size()), out); }
  fwResult GetBackCount(int32_t* out) override { return Give(m_list->current > 0 ? m_list->current : 0, out); }
  fwResult GetForwardCount(int32_t* out) override {
    // With five entries and current 1 this is 5 - 1 - 1 = 3.
    return Give(m_list->current >= 0 ? int32_t(m_list->items.size()) - 1 - m_list->current : 0, out);
  }
  fwResult GetEntry(int32_t offset, IEngineHistoryEntry** out) override {
    if (!out) return kFail;
    *out = nullptr;
    HistoryItemPtr item = m_list->At(offset);
    if (!item) return CORE_E_NOT_FOUND;
    // Each call makes a new object, so two objects for one entry differ as pointers; compare their
    // Item() instead.
    return HandOut(new (std::nothrow) HistoryEntryObject(item), out);
  }
  fwResult GetCurrentEntry(IEngineHistoryEntry** out) override { return GetEntry(0, out); }
  fwResult Clear() override {
    m_list->items.clear();
    m_list->current = -1;
    return kOk;
  }

 private:
  static fwResult Give(int32_t value, int32_t* out) {
    if (!out) return kFail;
    *out = value;
    return kOk;
  }
  HistoryListPtr m_list;
};

// Shares the page with its other holders and reads it at each call, so the answers follow later
// changes to the page.
class PageObject final : public fwRefCounted<IEnginePage> {
 public:
  explicit PageObject(cvPagePtr page) : m_page(std::move(page)) {}
  fwResult GetStatus(int32_t* out) override {
    if (!out) return kFail;
    *out = m_page->status;
    return kOk;
  }
  fwResult GetMetaList(IEngineMetaList** out) override {
    if (!out) return kFail;
    // A new list filled from the page on each call: adding to it does not change the page. If the
    // allocation fails the filling is skipped and HandOut gets the null.
    auto* list = new (std::nothrow) MetaListObject();
    if (list) {
      for (const cvAttribute& m : m_page->Meta()) {
        // Named locals keep the converted text alive while Add reads it through c_str().
        std::u16string name = cv_ToUtf16(m.name), value = cv_ToUtf16(m.value);
        list->Add(name.c_str(), value.c_str());
      }
    }
    return HandOut(list, out);
  }
  // Copies bytes without conversion, unlike the UTF-16 getters. *size is the buffer's capacity
  // going in and the value's full length coming out, or -1 when there is no such header. A null
  // buffer asks for the length alone.
  fwResult GetResponseHeader(const char* name, char* buffer, int32_t* size) override {
    if (!name || !size) return kFail;
    std::string value;
    if (!m_page->Header(name, &value)) {
      *size = -1;
      return CORE_E_NOT_FOUND;
    }
    int32_t capacity = *size;
    int32_t length = int32_t(value.size());
    if (buffer && capacity > 0) {
      // Copies what fits: a 10-byte value with capacity 4 gives 4 bytes and a size of 10, which
      // tells the caller that it was cut.
      int32_t n = length < capacity ? length : capacity;
      for (int32_t i = 0; i < n; ++i) buffer[i] = value[size_t(i)];
      // The ending zero is written only when there is room left, so the length has to be taken
      // from *size.
      if (n < capacity) buffer[n] = 0;
    }
    *size = length;
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_page->url, buffer, length); }
  fwResult GetTitle(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_page->title, buffer, length); }
  fwResult GetDocument(IEngineDocument** out) override { return cv_NewDocument(m_page, cv_Component(), out); }

 private:
  cvPagePtr m_page;
};

}  // namespace cvview
