// A small XML document model for UTF-16 text: a tree of reference-counted
// nodes with attributes, texts and "clear" sections (CDATA, DOCTYPE, comments,
// PRE blocks), a forgiving parser that reports the first error with its line
// and column, a serialiser (compact or TAB-indented, files in UTF-16LE with a
// byte-order mark) and Base64 helpers for byte data kept in a tree.
//
// The module stands alone: it uses malloc/realloc/free and the platform's
// stream files, never the engine heap. Every block it hands out is freed with
// fw_XmlFree. Texts handed to the "...Owned" operations must be malloc blocks;
// the module frees them. Clear tags are never owned: they point at static
// texts (the clear-tag table) or at texts the caller keeps alive.
#pragma once

#include <cstddef>
#include <cstdint>

// Error and warning codes of a parse or a write.
enum fwXmlError : int32_t {
  FW_XML_NO_ERROR = 0,
  FW_XML_MISSING_END_TAG = 1,      // warning: the tree is still returned
  FW_XML_NO_XML_TAG = 2,           // warning
  FW_XML_EMPTY = 3,
  FW_XML_MISSING_TAG_NAME = 4,
  FW_XML_MISSING_END_TAG_NAME = 5,
  FW_XML_UNMATCHED_END_TAG = 6,
  FW_XML_UNMATCHED_CLEAR_TAG = 7,
  FW_XML_UNEXPECTED_TOKEN = 8,
  FW_XML_NO_ELEMENTS = 9,
  FW_XML_FILE_NOT_FOUND = 10,
  FW_XML_FIRST_TAG_NOT_FOUND = 11,
  FW_XML_UNKNOWN_ENTITY = 12,
  FW_XML_CHAR_ABOVE_255 = 13,       // never produced: texts are UTF-16
  FW_XML_CONVERSION = 14,
  FW_XML_CANNOT_OPEN_WRITE = 15,
  FW_XML_CANNOT_WRITE = 16,
  FW_XML_BASE64_LENGTH = 17,        // warning
  FW_XML_BASE64_ILLEGAL_CHAR = 18,
  FW_XML_BASE64_TRUNCATED = 19,     // warning
  FW_XML_BASE64_BUFFER_TOO_SMALL = 20,
  // Elements nested deeper than FW_XML_MAX_DEPTH: refused so that a hostile
  // document cannot exhaust the stack of the recursive parser.
  FW_XML_TOO_DEEP = 21,
};

// Deepest element nesting the parser accepts.
constexpr int FW_XML_MAX_DEPTH = 256;

struct fwXmlAttribute {
  char16_t* name;
  char16_t* value;  // null for an attribute written without "="
};

struct fwXmlClear {
  char16_t* value;
  const char16_t* openTag;
  const char16_t* closeTag;
};

struct fwXmlResults {
  int32_t error;
  int32_t line;
  int32_t column;
};

struct fwXmlNodeData;

// Kinds of fwXmlContents and of the order entries (index * 4 + kind).
enum fwXmlKind : int32_t {
  FW_XML_KIND_CHILD = 0,
  FW_XML_KIND_ATTRIBUTE = 1,
  FW_XML_KIND_TEXT = 2,
  FW_XML_KIND_CLEAR = 3,
  FW_XML_KIND_NOTHING = 4,
};

struct fwXmlContents;

// A handle of one node. Copying a handle adds a reference; destroying or
// assigning over it releases one. The empty node has no data.
class fwXmlNode {
 public:
  fwXmlNode() = default;
  fwXmlNode(const fwXmlNode& other);
  fwXmlNode(fwXmlNode&& other) noexcept : m_d(other.m_d) { other.m_d = nullptr; }
  fwXmlNode& operator=(const fwXmlNode& other);
  fwXmlNode& operator=(fwXmlNode&& other) noexcept;
  ~fwXmlNode() { Release(); }

  // --- Parsing (results may be null). ---
  static fwXmlNode ParseText(const char16_t* text, const char16_t* tag = nullptr, fwXmlResults* results = nullptr);
  // Parses like ParseText, except that a character or entity reference that
  // cannot be resolved (a name outside XML's five, a malformed number) stays
  // in the text as written instead of failing the parse: documents written
  // for HTML readers (feeds with "&nbsp;") still give their tree. Nothing is
  // ever expanded beyond the five entities and character references.
  static fwXmlNode ParseDocument(const char16_t* text, fwXmlResults* results = nullptr);
  static fwXmlNode ReadFile(const char16_t* path, const char16_t* tag = nullptr, fwXmlResults* results = nullptr);
  // Reads like ReadFile; on an error it also writes a readable message to
  // the platform's debug output. It returns the error in `results` and the
  // empty node, and never ends the process.
  static fwXmlNode ParseFile(const char16_t* path, const char16_t* tag = nullptr, fwXmlResults* results = nullptr);

  // --- Creating and adding. Positions are order positions; -1 or a position
  // beyond the end appends. ---
  static fwXmlNode CreateRoot(const char16_t* name, bool declaration = false);
  static fwXmlNode CreateRootOwned(char16_t* name, bool declaration = false);
  fwXmlNode AddChild(const char16_t* name, bool declaration = false, int position = -1);
  fwXmlNode AddChildOwned(char16_t* name, bool declaration = false, int position = -1);
  // Adds an existing node (an unnamed node gives its children one by one); a
  // node that has a parent is moved.
  fwXmlNode AddChild(const fwXmlNode& node, int position = -1);
  fwXmlAttribute* AddAttribute(const char16_t* name, const char16_t* value);
  fwXmlAttribute* AddAttributeOwned(char16_t* name, char16_t* value);
  const char16_t* AddText(const char16_t* text, int position = -1);
  const char16_t* AddTextOwned(char16_t* text, int position = -1);
  fwXmlClear* AddClear(const char16_t* value, const char16_t* openTag = nullptr, const char16_t* closeTag = nullptr,
                       int position = -1);
  fwXmlClear* AddClearOwned(char16_t* value, const char16_t* openTag = nullptr, const char16_t* closeTag = nullptr,
                            int position = -1);

  // --- Updating. ---
  const char16_t* UpdateName(const char16_t* name);
  const char16_t* UpdateNameOwned(char16_t* name);
  // By index: replaces the value (and the name when given); an index beyond
  // the end adds the attribute when a name is given.
  fwXmlAttribute* UpdateAttribute(const char16_t* value, const char16_t* newName, int index);
  fwXmlAttribute* UpdateAttributeOwned(char16_t* value, char16_t* newName, int index);
  // By name (ignoring case): a name that is not there adds the attribute.
  fwXmlAttribute* UpdateAttribute(const char16_t* value, const char16_t* newName, const char16_t* name);
  fwXmlAttribute* UpdateAttributeOwned(char16_t* value, char16_t* newName, const char16_t* name);
  fwXmlAttribute* UpdateAttribute(const fwXmlAttribute* newAttribute, const fwXmlAttribute* oldAttribute);
  const char16_t* UpdateText(const char16_t* text, int index = 0);
  const char16_t* UpdateTextOwned(char16_t* text, int index = 0);
  const char16_t* UpdateText(const char16_t* text, const char16_t* oldText);
  const char16_t* UpdateTextOwned(char16_t* text, const char16_t* oldText);
  fwXmlClear* UpdateClear(const char16_t* value, int index = 0);
  fwXmlClear* UpdateClearOwned(char16_t* value, int index = 0);
  fwXmlClear* UpdateClear(const char16_t* value, const char16_t* oldValue);
  fwXmlClear* UpdateClearOwned(char16_t* value, const char16_t* oldValue);

  // --- Deleting. ---
  void DeleteAttribute(int index = 0);
  void DeleteAttribute(const char16_t* name);
  void DeleteAttribute(const fwXmlAttribute* attribute);
  void DeleteText(int index = 0);
  void DeleteText(const char16_t* text);
  void DeleteClear(int index = 0);
  void DeleteClear(const char16_t* value);
  // Detaches the node from its parent and empties it (children, texts,
  // clears, attributes, name). Other handles of the node stay valid and see
  // an empty, unnamed node; this handle becomes the empty node.
  void DeleteNodeContent();

  // --- Reading. ---
  const char16_t* GetName() const;
  fwXmlNode GetParentNode() const;
  fwXmlNode GetChildNode(int index = 0) const;
  const char16_t* GetText(int index = 0) const;
  fwXmlClear GetClear(int index = 0) const;
  fwXmlAttribute GetAttribute(int index) const;
  const char16_t* GetAttributeName(int index = 0) const;
  const char16_t* GetAttributeValue(int index = 0) const;
  int NChildNode() const;
  int NChildNode(const char16_t* name) const;
  int NText() const;
  int NClear() const;
  int NAttribute() const;
  int NElement() const;  // attributes + children + texts + clears

  // Children by name (ignoring case): from *from on (updated past the hit),
  // or the i-th of that name (a negative i gives the last one).
  fwXmlNode GetChildNode(const char16_t* name, int* from) const;
  fwXmlNode GetChildNode(const char16_t* name, int index) const;
  fwXmlNode GetChildNodeByPath(const char16_t* path, bool create = false, char16_t separator = u'/');
  fwXmlNode GetChildNodeWithAttribute(const char16_t* tag, const char16_t* attributeName,
                                      const char16_t* attributeValue = nullptr, int* from = nullptr) const;
  // Attribute values by name (ignoring case).
  const char16_t* GetAttribute(const char16_t* name, int* from = nullptr) const;
  const char16_t* GetAttribute(const char16_t* name, int index) const;
  bool IsAttributeSet(const char16_t* name) const;

  // Order positions, -1 when absent.
  int PositionOfText(int index = 0) const;
  int PositionOfText(const char16_t* text) const;
  int PositionOfClear(int index = 0) const;
  int PositionOfClear(const char16_t* value) const;
  int PositionOfChildNode(int index = 0) const;
  int PositionOfChildNode(const fwXmlNode& node) const;
  int PositionOfChildNode(const char16_t* name, int index) const;

  fwXmlContents EnumContents(int index) const;
  fwXmlNode DeepCopy() const;
  bool IsDeclaration() const;
  bool IsEmpty() const { return m_d == nullptr; }
  bool operator==(const fwXmlNode& other) const { return m_d == other.m_d; }

  // --- Writing. ---
  // A new UTF-16 text of the node and its subtree (fw_XmlFree it), null for
  // the empty node or a text over the length limit. Formatted only when
  // asked and the drop-white-space option is on.
  char16_t* CreateString(bool formatted = true, int* length = nullptr) const;
  // Writes the file in UTF-16LE with FF FE; answers 0, 15 or 16. The
  // encoding argument is accepted and not used.
  int WriteToFile(const char16_t* path, int encoding = 0, bool formatted = true) const;
  // Writes or, with a null destination, counts the units of the node's text
  // at a format (-1 compact, 0 or more the indentation depth); -1 when the
  // text would be longer than the length limit (nothing is written then).
  static int WriteString(const fwXmlNodeData* node, char16_t* destination, int format);

  fwXmlNodeData* Data() const { return m_d; }

 private:
  explicit fwXmlNode(fwXmlNodeData* d) : m_d(d) {}  // takes over one reference
  static fwXmlNode Adopt(fwXmlNodeData* d) { return fwXmlNode(d); }
  static fwXmlNode Share(fwXmlNodeData* d);
  void Release();

  friend struct fwXmlParser;
  friend struct fwXmlTree;

  fwXmlNodeData* m_d = nullptr;
};

struct fwXmlContents {
  int32_t kind;  // fwXmlKind
  fwXmlNode child;
  fwXmlAttribute attribute;
  const char16_t* text;
  fwXmlClear clear;
};

// Options (process-wide; all on at start): guess whether a file is UTF-16,
// drop white space around texts (also allows formatted output), merge the
// texts around a comment inside a text and drop the comment. A non-zero
// encoding replaces the encoding word.
void fw_XmlSetOptions(int encoding, int guessWide, int dropWhiteSpace, int removeComments);
int fw_XmlGuessEncoding(const void* buffer, int size);  // 0: no change
int fw_XmlGetEncoding();
bool fw_XmlDropWhiteSpace();

const char16_t* fw_XmlGetVersion();
const char16_t* fw_XmlGetErrorText(int code);
void fw_XmlFree(void* block);
// A new UTF-16 block from 8-bit text: UTF-8 when flag is 1, else the system
// code page (UTF-8 on this platform too). An empty text when conversion
// fails; null only when no memory is left.
char16_t* fw_XmlToWide(const char* text, int flag);
bool fw_XmlIsWideText(const void* buffer, int size);
void fw_XmlCountLines(const char16_t* text, int index, int* line, int* column);
bool fw_XmlTagCompare(const char16_t* name, const char16_t* text);

// Value conversions with defaults (null or empty text: the default).
int32_t fw_XmlToInt(const char16_t* text, int32_t defaultValue = 0);
int32_t fw_XmlToLong(const char16_t* text, int32_t defaultValue = 0);
uint8_t fw_XmlToByte(const char16_t* text, uint8_t defaultValue = 0);
double fw_XmlToDouble(const char16_t* text, double defaultValue = 0.0);
char16_t fw_XmlToChar(const char16_t* text, char16_t defaultValue = 0);
// The text itself; the default only for a null text.
const char16_t* fw_XmlToText(const char16_t* text, const char16_t* defaultValue = u"");

// Entity decoding of `length` units into a new block; null and *error = 12
// for an unknown or malformed reference.
char16_t* fw_XmlDecodeEntities(const char16_t* text, int length, int* error);
// The same; with keepUnknown an unresolvable reference stays as written.
char16_t* fw_XmlDecodeEntitiesKeeping(const char16_t* text, int length, int* error, bool keepUnknown);
// The longest text, in units without the terminator, that the writer, the
// entity encoder and the Base64 encoder produce (INT_MAX - 1 unless lowered):
// every length they compute is checked against it, and a text that would be
// longer fails instead of being written. Answers the previous limit; the
// tests lower it to reach the checks without gigabyte inputs.
size_t fw_XmlSetLengthLimit(size_t units);
size_t fw_XmlLengthLimit();

// Entity encoding: the encoded length (-1 over the length limit), and the
// copy (destination holds the encoded length + 1 units).
int fw_XmlEncodedLength(const char16_t* text);
char16_t* fw_XmlEncodeEntities(char16_t* destination, const char16_t* text);

// A growable buffer for encoded copies.
struct fwXmlTextBuffer {
  char16_t* data = nullptr;
  int capacity = 0;  // units
  ~fwXmlTextBuffer() { Release(); }
  // Grows to the encoded length + 1 when needed and writes the encoded copy;
  // null, with the buffer untouched, over the length limit or without memory.
  char16_t* Encode(const char16_t* text);
  void Release();
};

// Base64 (RFC 4648 alphabet and padding).
// Units, terminator included; -1 over the length limit.
int fw_XmlBase64Length(int byteCount, bool formatted);
int fw_XmlBase64DecodedSize(const char16_t* text, int* error);
// 2 decoded completely, 1 ended early (warning 19), 0 error (18 or 20).
int fw_XmlBase64Decode(const char16_t* text, uint8_t* destination, int size, int* error);

struct fwXmlBase64Buffer {
  void* data = nullptr;
  int size = 0;  // bytes
  ~fwXmlBase64Buffer() { Release(); }
  void Release();
  // Makes the buffer at least `bytes` long (never shrinks); false without
  // memory or above INT_MAX bytes.
  bool Reserve(size_t bytes);
  // The Base64 text of the bytes, in this buffer; null without memory or
  // over the length limit.
  char16_t* Encode(const uint8_t* bytes, int count, bool formatted);
  // The decoded bytes in this buffer (one spare byte), or null; *length gets
  // the decoded size.
  uint8_t* DecodeAlloc(const char16_t* text, int* length, int* error);
};
