// The element text of the page items (their slots 1-3) and the reading and
// writing of whole list files. Writers go through IFile and check every
// write. UI thread only.
#include "ui/pages/uiPageXml.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crypto/clCipher.h"
#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "ui/pages/uiLoginSeal.h"

namespace {

// ---- element text ------------------------------------------------------------

// "<" is written "&lt;" (a title holding "</TITLE>" must not end its element)
// and "&" is written "&amp;" only where it would read back as one of those two
// entities; every other byte is written as it is, so a URL with a query keeps
// its plain "&" in the file.
bool BeginsEntity(const char* p) {
  return std::strncmp(p, "&amp;", 5) == 0 || std::strncmp(p, "&lt;", 4) == 0;
}

void AppendEscaped(fwString* out, const char* text) {
  if (!text) return;
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    const char* with = nullptr;
    if (*p == '&' && BeginsEntity(p)) with = "&amp;";
    else if (*p == '<') with = "&lt;";
    else if (*p == '\r' || *p == '\n') with = " ";
    if (!with) continue;
    out->Append(run, static_cast<int>(p - run));
    out->Append(with);
    run = p + 1;
  }
  out->Append(run);
}

void AppendText(fwString* out, const char* name, const char* text) {
  out->Append("\t<");
  out->Append(name);
  out->Append(">");
  AppendEscaped(out, text);
  out->Append("</");
  out->Append(name);
  out->Append(">\n");
}

void AppendSigned(fwString* out, const char* name, int32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  AppendText(out, name, number);
}

void AppendUnsigned(fwString* out, const char* name, uint32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", value);
  AppendText(out, name, number);
}

void AppendFlags(fwString* out, uint32_t flags) {
  char text[uiPageItem::kFlagTextMax];
  AppendText(out, "PROPERTY", uiPageItem::FormatFlags(flags, text));
}

const char* ItemTypeText(uint32_t type) {
  switch (type) {
    case PAGEITEM_TYPE_BOOKMARK: return "BOOKMARK";
    case PAGEITEM_TYPE_SCRAP: return "SCRAP";
    case PAGEITEM_TYPE_HISTORY: return "HISTORY";
    case PAGEITEM_TYPE_FEED: return "FEED";
    default: return "";
  }
}

const char* UserInfoTypeText(uint32_t type) {
  switch (type) {
    case PAGEITEM_TYPE_BOOKMARK: return "BOOKMARK";
    case PAGEITEM_TYPE_SCRAP: return "SCRAP";
    case PAGEITEM_TYPE_HISTORY: return "HISTORY";
    case PAGEITEM_TYPE_USERINFO: return "USERINFO";
    default: return "";
  }
}

// Hands the built text out in an engine-heap block; 1, or 3 when memory ran
// out on the way (the string then lacks its end line).
int Finish(const fwString& text, char** out) {
  if (text.GetLength() < 22 || std::strcmp(text.GetString() + text.GetLength() - 12, "</PAGEITEM>\n") != 0) {
    return PAGE_EMPTY;
  }
  *out = ui_PageDupText(text.GetString(), text.GetLength());
  return *out ? PAGE_OK : PAGE_EMPTY;
}

int MeasuredLength(const uiPageItem* item) {
  char* text = nullptr;
  if (item->ToXml(&text) != PAGE_OK) return 0;
  int length = static_cast<int>(std::strlen(text));
  fw_Free(text);
  return length;
}

// ---- element reading ---------------------------------------------------------

struct Field {
  const char* text = nullptr;
  int length = -1;
  bool Present() const { return text != nullptr; }
  bool Empty() const { return length <= 0; }
};

Field Find(const char* body, int length, const char* name) {
  Field f;
  int n = -1;
  const char* at = ui_PageXml_FindElement(body, length, name, &n);
  if (at && n >= 0) {
    f.text = at;
    f.length = n;
  }
  return f;
}

// Decodes "&amp;" and "&lt;", CR and LF become blanks.
char* DecodeText(const Field& f) {
  char* out = static_cast<char*>(fw_Alloc(static_cast<size_t>(f.length) + 1));
  if (!out) return nullptr;
  int w = 0;
  for (int i = 0; i < f.length; ++i) {
    char c = f.text[i];
    if (c == '&' && i + 5 <= f.length && std::memcmp(f.text + i, "&amp;", 5) == 0) {
      i += 4;
    } else if (c == '&' && i + 4 <= f.length && std::memcmp(f.text + i, "&lt;", 4) == 0) {
      c = '<';
      i += 3;
    } else if (c == '\r' || c == '\n') {
      c = ' ';
    }
    out[w++] = c;
  }
  out[w] = 0;
  return out;
}

// Decimal digits with an optional sign, as atoi reads them (wraps past 32 bits).
uint32_t ParseNumber(const Field& f) {
  if (!f.Present()) return 0;
  int i = 0;
  while (i < f.length && (f.text[i] == ' ' || f.text[i] == '\t')) ++i;
  bool negative = false;
  if (i < f.length && (f.text[i] == '-' || f.text[i] == '+')) negative = f.text[i++] == '-';
  uint32_t value = 0;
  for (; i < f.length && f.text[i] >= '0' && f.text[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(f.text[i] - '0');
  return negative ? 0u - value : value;
}

// Sets a text field from an element through the item's setter.
int SetDecoded(uiPageItem* item, int (uiPageItem::*setter)(const char*), const Field& f) {
  char* text = DecodeText(f);
  if (!text) return PAGE_EMPTY;
  int r = (item->*setter)(text);
  fw_Free(text);
  return r == PAGE_OK ? PAGE_OK : PAGE_EMPTY;
}

bool StartsWith(const char* text, int length, const char* prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  return length >= n && std::memcmp(text, prefix, static_cast<size_t>(n)) == 0;
}

// ---- list writing --------------------------------------------------------------

class ListWriter {
 public:
  explicit ListWriter(IFile* file) : m_file(file) {}
  ~ListWriter() {
    if (m_buffer) fw_Free(m_buffer);
  }
  bool Ok() const { return m_ok; }

  // Writes a text straight to the file.
  void Direct(const char* text, int length) {
    if (!m_ok || length <= 0) return;
    uint32_t written = 0;
    fwResult r = m_file->Write(text, static_cast<uint32_t>(length), &written);
    if (fw_Failed(r) || written != static_cast<uint32_t>(length)) m_ok = false;
  }
  // Collects a text in the buffer, writing the buffer out when it is full.
  void Buffered(const char* text, int length) {
    if (length > kPageXmlBufferSize) {
      Flush();
      Direct(text, length);
      return;
    }
    if (m_used + length > kPageXmlBufferSize) Flush();
    if (!m_buffer) m_buffer = static_cast<char*>(fw_Alloc(kPageXmlBufferSize));
    if (!m_buffer) {
      Direct(text, length);
      return;
    }
    std::memcpy(m_buffer + m_used, text, static_cast<size_t>(length));
    m_used += length;
  }
  void Flush() {
    if (m_used > 0) Direct(m_buffer, m_used);
    m_used = 0;
  }
  // An item's text, straight or buffered; items without text are left out.
  bool Item(const uiPageItem* item, bool buffered) {
    char* text = nullptr;
    if (item->ToXml(&text) != PAGE_OK) return false;
    int length = static_cast<int>(std::strlen(text));
    if (buffered) Buffered(text, length);
    else Direct(text, length);
    fw_Free(text);
    return true;
  }
  // A folder's text and then its own items (sub-folders are never written).
  void FolderWithItems(uiPageFolder* folder) {
    if (!Item(folder, false)) return;
    for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
      uiPageItem* child = uiPageFolder::ItemOf(n);
      if (!child->IsFolder()) Item(child, false);
    }
  }

 private:
  IFile* m_file;
  char* m_buffer = nullptr;
  int m_used = 0;
  bool m_ok = true;
};

// What the reader has placed so far, so that placing an item does not walk
// the list: the items by INDEX, and per folder its children by INDEX and,
// for each type, by title and by URL (each in list order, the first being
// the one the folder's own search finds). Placing follows the folder's
// insertion rules step by step over these lookups.
class ReadIndex {
 public:
  // expected: about how many items the text holds, most of them straight
  // in the list (the lookups are sized for them at once).
  ReadIndex(uiPageFolder* list, size_t expected) : m_list(list) {
    m_items.reserve(expected);
    Children& top = m_children[list];
    top.titles.reserve(expected);
    top.urls.reserve(expected);
    m_items[list->m_index] = list;
    Walk(list);
  }

  // Places an item as the reader's rules say; false when it was not taken.
  // *replaced tells whether an item placed before gave way to it or shares
  // its INDEX (a list the writer made never holds two such items).
  bool Place(uiPageItem* item, bool checkTitle, bool replace, bool* replaced) {
    uiPageFolder* folder = nullptr;
    if (item->m_parentIndex == m_list->m_index) {
      folder = m_list;
    } else {
      auto it = m_items.find(item->m_parentIndex);
      if (it != m_items.end()) folder = it->second->AsFolder();
    }
    if (!folder) return false;
    // An INDEX names one item in the whole list, and the writer never
    // gives two items one: when it happens, one of them is damaged. Both
    // are kept (the tree gives the later one a free INDEX once the lists
    // are read), so that a damaged INDEX costs no other item.
    if (m_items.find(item->m_index) != m_items.end()) *replaced = true;
    Children& children = m_children[folder];
    if (checkTitle && item->m_title && *item->m_title) {
      if (uiPageItem* same = Front(children.titles, item, item->m_title)) {
        if (!replace) return false;
        Remove(folder, same);
        *replaced = true;
      }
    }
    if (!item->IsFolder()) {
      if (!item->m_url || !*item->m_url) return false;
      uiPageItem* same = replace ? Front(children.urls, item, item->m_url) : nullptr;
      if (same) {
        Remove(folder, same);
        *replaced = true;
      }
    } else if (item->AsFolder()->m_listKind == PAGE_LIST_NONE) {
      item->AsFolder()->m_listKind = folder->m_listKind;
    }
    if (!folder->m_children) folder->m_children = new fwList();
    item->m_parentIndex = folder->m_index;
    folder->m_children->AddTail(reinterpret_cast<fwWord>(item));
    Note(folder, item);
    return true;
  }

 private:
  // A child's title or URL with its type. The text is the one the first
  // item of the entry holds (the key is moved to the next item's text when
  // the first goes), so a key never outlives the text it shows.
  struct TextKey {
    uint32_t type;
    std::string_view text;
    bool operator==(const TextKey& other) const { return type == other.type && text == other.text; }
  };
  struct TextKeyHash {
    size_t operator()(const TextKey& key) const {
      return std::hash<std::string_view>()(key.text) ^ (size_t(key.type) * 0x9E3779B97F4A7C15ull);
    }
  };
  // The children under one key in list order; most keys have one.
  struct Entry {
    uiPageItem* first = nullptr;
    std::vector<uiPageItem*> more;
  };
  using TextMap = std::unordered_map<TextKey, Entry, TextKeyHash>;
  struct Children {
    TextMap titles;
    TextMap urls;
  };

  static uiPageItem* Front(const TextMap& map, const uiPageItem* item, const char* text) {
    auto it = map.find(TextKey{item->m_type, text});
    return it == map.end() ? nullptr : it->second.first;
  }

  static void Add(TextMap* map, uiPageItem* item, const char* text) {
    auto [it, added] = map->try_emplace(TextKey{item->m_type, text});
    if (added) it->second.first = item;
    else it->second.more.push_back(item);
  }

  static void Drop(TextMap* map, const uiPageItem* item, const char* text, char* uiPageItem::* field) {
    auto it = map->find(TextKey{item->m_type, text});
    if (it == map->end()) return;
    Entry& entry = it->second;
    if (entry.first != item) {
      auto& v = entry.more;
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == item) {
          v.erase(v.begin() + static_cast<long>(i));
          break;
        }
      }
      return;
    }
    if (entry.more.empty()) {
      map->erase(it);
      return;
    }
    // The next item leads the entry, and the key shows its text.
    auto node = map->extract(it);
    node.mapped().first = node.mapped().more.front();
    node.mapped().more.erase(node.mapped().more.begin());
    node.key().text = node.mapped().first->*field;
    map->insert(std::move(node));
  }

  void Note(const uiPageFolder* folder, uiPageItem* item) {
    m_items.emplace(item->m_index, item);
    Children& children = m_children[folder];
    if (item->m_title && *item->m_title) Add(&children.titles, item, item->m_title);
    if (item->m_url) Add(&children.urls, item, item->m_url);
  }

  void Forget(const uiPageFolder* folder, uiPageItem* item) {
    auto it = m_items.find(item->m_index);
    if (it != m_items.end() && it->second == item) m_items.erase(it);
    Children& children = m_children[folder];
    if (item->m_title && *item->m_title) Drop(&children.titles, item, item->m_title, &uiPageItem::m_title);
    if (item->m_url) Drop(&children.urls, item, item->m_url, &uiPageItem::m_url);
    if (item->IsFolder()) {
      auto* sub = static_cast<uiPageFolder*>(item);
      for (const fwList::Node* n = sub->FirstChild(); n; n = n->next) Forget(sub, uiPageFolder::ItemOf(n));
      m_children.erase(sub);
    }
  }

  // Takes a child out of its folder and deletes it (with its subtree).
  void Remove(uiPageFolder* folder, uiPageItem* child) {
    Forget(folder, child);
    folder->m_children->Remove(reinterpret_cast<fwWord>(child));
    delete child;
  }

  void Walk(const uiPageFolder* folder) {
    for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
      uiPageItem* child = uiPageFolder::ItemOf(n);
      Note(folder, child);
      if (child->IsFolder()) Walk(static_cast<const uiPageFolder*>(child));
    }
  }

  uiPageFolder* m_list;
  std::unordered_map<int32_t, uiPageItem*> m_items;
  std::unordered_map<const uiPageFolder*, Children> m_children;
};

}  // namespace

// ---- slots 1-3 -------------------------------------------------------------------

int uiPageItem::GetXmlLength() const { return MeasuredLength(this); }
int uiPageFolder::GetXmlLength() const { return MeasuredLength(this); }
int uiPageUserInfo::GetXmlLength() const { return MeasuredLength(this); }

int uiPageItem::ToXml(char** out) const {
  if (!out) return PAGE_BAD_ARGUMENT;
  *out = nullptr;
  if (!m_title || !m_url) return PAGE_EMPTY;
  fwString text;
  text.Append("<PAGEITEM>\n");
  AppendText(&text, "TYPE", ItemTypeText(m_type));
  AppendSigned(&text, "INDEX", m_index);
  AppendSigned(&text, "PARENTINDEX", m_parentIndex);
  AppendText(&text, "TITLE", m_title);
  AppendText(&text, "URL", m_url);
  AppendFlags(&text, m_property);
  AppendUnsigned(&text, "DATE", m_date);
  AppendSigned(&text, "STOKEY", m_storageKey);
  text.Append("</PAGEITEM>\n");
  return Finish(text, out);
}

int uiPageFolder::ToXml(char** out) const {
  if (!out) return PAGE_BAD_ARGUMENT;
  *out = nullptr;
  if (!m_title) return PAGE_EMPTY;
  fwString text;
  text.Append("<PAGEITEM>\n");
  AppendText(&text, "TYPE", "PAGE_BOX");
  AppendSigned(&text, "INDEX", m_index);
  AppendSigned(&text, "PARENTINDEX", m_parentIndex);
  AppendText(&text, "TITLE", m_title);
  AppendFlags(&text, m_property);
  AppendUnsigned(&text, "DATE", m_date);
  AppendSigned(&text, "STOKEY", m_storageKey);
  text.Append("</PAGEITEM>\n");
  return Finish(text, out);
}

int uiPageUserInfo::ToXml(char** out) const {
  if (!out) return PAGE_BAD_ARGUMENT;
  *out = nullptr;
  if (!m_title || !m_url) return PAGE_EMPTY;
  fwString text;
  text.Append("<PAGEITEM>\n");
  AppendText(&text, "TYPE", UserInfoTypeText(m_type));
  AppendSigned(&text, "INDEX", m_index);
  AppendSigned(&text, "PARENTINDEX", m_parentIndex);
  AppendText(&text, "TITLE", m_title);
  AppendText(&text, "URL", m_url);
  AppendText(&text, "USERNAME", m_userName);
  // The password never reaches the file in the clear: one that cannot be
  // sealed is left out (the login then asks for it again).
  fwString sealed;
  if (!ui_LoginSeal(m_password, &sealed)) sealed.Empty();
  AppendText(&text, "PASSWORD", sealed.GetString());
  AppendSigned(&text, "EXCEPTED", m_excepted);
  AppendFlags(&text, m_property);
  AppendUnsigned(&text, "DATE", m_date);
  text.Append("</PAGEITEM>\n");
  return Finish(text, out);
}

int uiPageItem::ReadCommon(const char* body, int length, bool needUrl, bool readStorageKey) {
  Field index = Find(body, length, "INDEX");
  Field parent = Find(body, length, "PARENTINDEX");
  Field title = Find(body, length, "TITLE");
  Field url = needUrl ? Find(body, length, "URL") : Field();
  Field property = Find(body, length, "PROPERTY");
  Field date = Find(body, length, "DATE");
  Field key = readStorageKey ? Find(body, length, "STOKEY") : Field();
  if (!index.Present() || !parent.Present() || !title.Present() || !property.Present() || !date.Present()) {
    return PAGE_BROKEN_FILE;
  }
  if (readStorageKey && !key.Present()) return PAGE_BROKEN_FILE;
  if (index.Empty() || parent.Empty() || title.Empty() || property.Empty()) return PAGE_EMPTY;
  if (needUrl && url.Empty()) return PAGE_EMPTY;  // a missing URL element too
  int32_t indexValue = static_cast<int32_t>(ParseNumber(index));
  int32_t parentValue = static_cast<int32_t>(ParseNumber(parent));
  if (indexValue < PAGE_FIRST_USER_INDEX) return PAGE_EMPTY;
  if (needUrl && parentValue < 0) return PAGE_EMPTY;  // folders have no range test
  char* flags = DecodeText(property);
  if (!flags) return PAGE_EMPTY;
  m_property = ParseFlags(flags);
  fw_Free(flags);
  m_index = indexValue;
  m_parentIndex = parentValue;
  m_date = ParseNumber(date);
  if (readStorageKey) m_storageKey = static_cast<int32_t>(ParseNumber(key));
  if (SetDecoded(this, &uiPageItem::SetTitle, title) != PAGE_OK) return PAGE_EMPTY;
  if (needUrl && SetDecoded(this, &uiPageItem::SetUrl, url) != PAGE_OK) return PAGE_EMPTY;
  return PAGE_OK;
}

int uiPageItem::FromXml(const char* body, int length) {
  if (!body) return PAGE_BAD_ARGUMENT;
  if (length < 0) length = static_cast<int>(std::strlen(body));
  if (!Find(body, length, "URL").Present()) return PAGE_BROKEN_FILE;
  return ReadCommon(body, length, true, true);
}

int uiPageFolder::FromXml(const char* body, int length) {
  if (!body) return PAGE_BAD_ARGUMENT;
  if (length < 0) length = static_cast<int>(std::strlen(body));
  return ReadCommon(body, length, false, true);
}

int uiPageUserInfo::FromXml(const char* body, int length) {
  if (!body) return PAGE_BAD_ARGUMENT;
  if (length < 0) length = static_cast<int>(std::strlen(body));
  Field user = Find(body, length, "USERNAME");
  Field password = Find(body, length, "PASSWORD");
  Field excepted = Find(body, length, "EXCEPTED");
  if (!user.Present() || !password.Present() || !excepted.Present()) return PAGE_BROKEN_FILE;
  int r = ReadCommon(body, length, true, false);
  if (r != PAGE_OK) return r;
  char* userText = DecodeText(user);
  char* passwordText = DecodeText(password);
  if (userText && passwordText) {
    // Sealed or, in a file written before sealing, clear (sealed at the
    // next write); a sealed text that does not open gives no password.
    std::string opened = ui_LoginOpen(passwordText);
    SetUserInfo(userText, opened.c_str(), static_cast<uint8_t>(ParseNumber(excepted)));
    cl_WipeKeyMaterial(&opened[0], opened.size());
  }
  if (userText) fw_Free(userText);
  if (passwordText) fw_Free(passwordText);
  return PAGE_OK;
}

// ---- whole files -------------------------------------------------------------------

const char* ui_PageXml_FindBytes(const char* text, const char* pattern, int length) {
  if (!text || !pattern || !*pattern || length <= 0) return nullptr;
  size_t n = std::strlen(pattern);
  if (n > static_cast<size_t>(length)) return nullptr;
  return static_cast<const char*>(memmem(text, static_cast<size_t>(length), pattern, n));
}

// "<name>" or "</name>" into tag (of 64 bytes); its length.
static int ElementTag(char* tag, const char* name, size_t nameLength, bool closing) {
  int n = 0;
  tag[n++] = '<';
  if (closing) tag[n++] = '/';
  std::memcpy(tag + n, name, nameLength);
  n += static_cast<int>(nameLength);
  tag[n++] = '>';
  tag[n] = 0;
  return n;
}

const char* ui_PageXml_FindElement(const char* text, int length, const char* name, int* contentLength) {
  if (!text || !name || length <= 0) return nullptr;
  char tag[64];
  const size_t nameLength = std::strlen(name);
  if (nameLength == 0 || nameLength + 2 >= sizeof tag - 1) return nullptr;
  int n = ElementTag(tag, name, nameLength, false);
  const char* start = ui_PageXml_FindBytes(text, tag, length);
  if (!start) return nullptr;
  const char* content = start + n;
  ElementTag(tag, name, nameLength, true);
  const char* end = ui_PageXml_FindBytes(content, tag, static_cast<int>(text + length - content));
  if (!end) {
    if (contentLength) *contentLength = -1;
    return nullptr;
  }
  if (contentLength) *contentLength = static_cast<int>(end - content);
  return content;
}

// True when [from, to) holds only the blanks the writer puts between items.
static bool OnlyBlanks(const char* from, const char* to) {
  for (const char* p = from; p < to; ++p)
    if (*p != '\n' && *p != '\r' && *p != ' ' && *p != '\t') return false;
  return true;
}

// Every item the file holds is read or the file is damaged: bytes between
// items (a start tag with a damaged byte), a start tag inside an item (its
// end tag damaged), a TYPE this reader does not know, an item the placing
// rules refuse (its parent damaged), one that displaces an item read
// before (a title or URL made equal by damage) and two items of one INDEX
// all answer PAGE_BROKEN_FILE, so that the caller sets the file aside before
// the next save writes the list without them. The items around them are
// read.
int ui_PageXml_ReadItems(uiPageFolder* list, const char* text, int length) {
  if (length < 1) return PAGE_OK;
  if (!list || !text) return PAGE_BAD_ARGUMENT;
  static const char kStart[] = "<PAGEITEM>";
  static const char kEnd[] = "</PAGEITEM>";
  int result = PAGE_OK;
  // An item takes some 200 bytes of the file.
  ReadIndex index(list, static_cast<size_t>(length) / 256);
  const char* at = text;
  const char* end = text + length;
  for (;;) {
    const char* start = ui_PageXml_FindBytes(at, kStart, static_cast<int>(end - at));
    if (!OnlyBlanks(at, start ? start : end)) result = PAGE_BROKEN_FILE;
    if (!start) break;
    const char* body = start + sizeof kStart - 1;
    const char* close = ui_PageXml_FindBytes(body, kEnd, static_cast<int>(end - body));
    if (!close) return PAGE_BROKEN_FILE;
    int bodyLength = static_cast<int>(close - body);
    if (const char* next = ui_PageXml_FindBytes(body, kStart, bodyLength)) {
      // This item lost its end tag: it is passed over, the next one read.
      result = PAGE_BROKEN_FILE;
      at = next;
      continue;
    }
    at = close + sizeof kEnd - 1;

    int typeLength = -1;
    const char* type = ui_PageXml_FindElement(body, bodyLength, "TYPE", &typeLength);
    if (!type) {
      result = PAGE_BROKEN_FILE;
      continue;
    }
    uiPageItem* item = nullptr;
    bool checkTitle = true, replace = true;
    if (StartsWith(type, typeLength, "PAGE_BOX")) {
      item = new uiPageFolder();
    } else if (StartsWith(type, typeLength, "BOOKMARK")) {
      item = new uiPageItem(PAGEITEM_TYPE_BOOKMARK);
    } else if (StartsWith(type, typeLength, "SCRAP")) {
      item = new uiPageItem(PAGEITEM_TYPE_SCRAP);
    } else if (StartsWith(type, typeLength, "HISTORY")) {
      item = new uiPageItem(PAGEITEM_TYPE_HISTORY);
      checkTitle = replace = false;
    } else if (StartsWith(type, typeLength, "USERINFO")) {
      item = new uiPageUserInfo();
      checkTitle = false;
    } else if (StartsWith(type, typeLength, "FEED")) {
      item = new uiPageItem(PAGEITEM_TYPE_FEED);
    } else {
      result = PAGE_BROKEN_FILE;  // a kind this reader does not know
      continue;
    }
    if (item->FromXml(body, bodyLength) != PAGE_OK) {
      delete item;
      result = PAGE_BROKEN_FILE;
      continue;
    }
    bool replaced = false;
    if (!index.Place(item, checkTitle, replace, &replaced)) {
      delete item;
      result = PAGE_BROKEN_FILE;
    } else if (replaced) {
      result = PAGE_BROKEN_FILE;
    }
  }
  return result;
}

int ui_PageXml_WriteList(uiPageFolder* list, IFile* file) {
  if (!list || !file) return PAGE_BAD_ARGUMENT;
  ListWriter writer(file);
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    if (child->IsFolder()) writer.FolderWithItems(static_cast<uiPageFolder*>(child));
  }
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    if (!child->IsFolder()) writer.Item(child, true);
  }
  writer.Flush();
  return writer.Ok() ? PAGE_OK : PAGE_FILE_FAILED;
}

int ui_PageXml_WriteFeeds(uiPageFolder* feeds, IFile* file) {
  if (!feeds || !file) return PAGE_BAD_ARGUMENT;
  ListWriter writer(file);
  for (const fwList::Node* n = feeds->FirstChild(); n; n = n->next) {
    uiPageItem* child = uiPageFolder::ItemOf(n);
    if (child->IsFolder()) {
      writer.Flush();
      writer.FolderWithItems(static_cast<uiPageFolder*>(child));
    } else {
      writer.Item(child, true);
    }
  }
  writer.Flush();
  return writer.Ok() ? PAGE_OK : PAGE_FILE_FAILED;
}
