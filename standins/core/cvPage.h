// The stand-in core's page model: a document read from markup by litehtml
// (cvDocument) and the index of its element tree in document order, with
// what came with it (URL, status, content type, response headers). Built by
// the loads of the view (cvView) and by the automation's page registry; read
// by the automation object, the page interfaces and the layout. Runs on the
// UI thread.
//
// The elements are litehtml's elements (each cvElement names its node) with
// their attributes as the markup gave them; the text is every text node of
// the tree in document order, an element's text all text inside it. The
// title is the text of the first <title>, its white space collapsed. The
// document bounds what it reads (cvDocument::kMaxElements, kMaxDepth);
// nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/core/cvDocument.h"

struct cvAttribute {
  std::string name;
  std::string value;
};

struct cvElement {
  std::string tag;
  std::vector<cvAttribute> attributes;
  int parent = -1;
  uintptr_t serial = 0;
  // The element's text is the page's text from textBegin to textEnd, unless
  // something wrote a text of its own into it.
  size_t textBegin = 0;
  size_t textEnd = 0;
  bool ownText = false;
  std::string text;
  // The element in the page's document (kept alive by it).
  litehtml::element* node = nullptr;

  const std::string* Find(const std::string& name) const;
  void Set(const std::string& name, const std::string& value);
  bool Marked(const char* mark) const;
};

// A text node of the document: its part of the page's text and the element
// that holds it. A plain text block (cvTextBlock) is one text node whose
// text is its lines (`lines` set).
struct cvTextNode {
  litehtml::element* node = nullptr;
  int element = -1;
  bool lines = false;
  size_t begin = 0;
  size_t end = 0;
};

struct cvPage {
  cvPage() = default;
  // A plain text page's document reads the page's own text: a page is never
  // copied.
  cvPage(const cvPage&) = delete;
  cvPage& operator=(const cvPage&) = delete;

  std::string url;
  std::string title;
  std::string text;  // every text of the document in order (UTF-8)
  std::vector<cvElement> elements;
  std::vector<cvTextNode> textNodes;
  // What fetches the document's style sheets and pictures (null: none are
  // fetched); it outlives the document.
  std::shared_ptr<cvResourceSource> resources;
  // The markup in UTF-8 and the document read from it; a plain text page
  // (cv_ReadText) has no markup: its document reads its text.
  std::string source;
  bool plain = false;
  std::shared_ptr<cvDocument> document;
  // What the load brought.
  int32_t status = 200;
  // The browser's error page in place of an answer: nothing of it (its
  // icon neither) comes from the site.
  bool errorPage = false;
  std::string contentType;
  std::string charset;  // the charset the body was read in
  std::string headers;  // the response head's header lines
  std::string body;     // the bytes as they came
  // Counts the changes made to the page after it was read (a field's value
  // written): a layout made of an older revision is out of date.
  uint32_t revision = 0;
  // The documents of its FRAME and IFRAME elements by element index, read
  // as they are first asked for, and the locations that links targeted at
  // its frames loaded into them (cvFrames.h).
  std::map<size_t, std::shared_ptr<cvPage>> frameDocuments;
  std::map<size_t, std::string> frameLocations;

  std::string TextOf(const cvElement& e) const;
  // The value of a response header (name without case), or null.
  bool Header(const std::string& name, std::string* value) const;
  // (name, value) of each meta element with a name or http-equiv and content.
  std::vector<cvAttribute> Meta() const;

  // A form field's current value (UTF-8): an input's "value", a text area's
  // value or else its text, a select list's chosen option's value or text.
  std::string FieldValue(const cvElement& e) const;
  // The option a select list shows chosen (its "selectedindex" as the user
  // chose, else the first option marked selected, else the first), as an
  // element index, or -1; and that option's text.
  int ChosenOption(const cvElement& select) const;
  std::string ChosenText(const cvElement& select) const;
  // The index of the form element that holds an element, or -1.
  int FormOf(size_t element) const;

  // Reads the document again for other settings (font size, media) and
  // points the elements at its nodes; false when it cannot be read.
  bool Restyle(const cvDocumentSettings& settings, cvFontSource* fonts);
};
using cvPagePtr = std::shared_ptr<cvPage>;

// What a form element is to the user and to its form's submission.
enum cvFieldKind {
  CV_FIELD_NONE = 0,   // not a form field
  CV_FIELD_TEXT,       // an input the user types text into
  CV_FIELD_PASSWORD,   // the same, shown as stars
  CV_FIELD_AREA,       // a text area
  CV_FIELD_SUBMIT,     // a submit input or button
  CV_FIELD_HIDDEN,     // an input of type hidden
  CV_FIELD_CHECK,      // a check box or radio button
  CV_FIELD_SELECT,     // a select list
  CV_FIELD_OTHER,      // any other input or button (reset, button, file, ...)
};
cvFieldKind cv_FieldKind(const cvElement& e);
inline bool cv_IsEditableKind(cvFieldKind k) {
  return k == CV_FIELD_TEXT || k == CV_FIELD_PASSWORD || k == CV_FIELD_AREA;
}

// The application/x-www-form-urlencoded form of a text: UTF-8 bytes, the
// unreserved characters of RFC 3986 as they are, a blank as '+', every other
// byte as %XX.
std::string cv_FormEncode(const std::string& utf8);
// Every byte but the unreserved ones (letters, digits, "-._~") as %XX; a
// space as "+" when asked (a form's encoding), else as %20.
std::string cv_PercentEncode(const std::string& utf8, bool spaceAsPlus = false);
// The query a GET submission of a form sends: its named, enabled fields in
// document order (a check box or radio button only when checked; of the
// submit buttons only the one that submitted, `submitter`, or none for -1).
std::string cv_FormQuery(const cvPage& page, size_t form, int submitter);
// The URL a GET submission of a form loads: its action (the page itself when
// it names none) resolved against the page, its query replaced by the
// form's. False for a form of another method (only GET is submitted).
bool cv_FormTarget(const cvPage& page, size_t form, int submitter, std::string* url);

// A file input's picked file: written only by the user's choice (the
// field's SetValue), never by the markup (its name cannot be an attribute
// of markup, which holds no blank).
constexpr const char* kCvPickedFile = " picked";

// One entry of a form's data set as its submission sends it: the field's
// name and value (UTF-8; a text area's line ends as CR LF), its type (the
// input's type in lower case, or "textarea", "select", "button"), its
// element index, and for a file input the path the user picked (empty when
// none: then nothing of a file is sent).
struct cvFormEntry {
  std::string name;
  std::string value;
  std::string type;
  size_t element = 0;
  bool file = false;
};

// A form's submission: where it goes, how, and what it sends.
struct cvFormSubmission {
  bool post = false;       // POST (else GET)
  bool multipart = false;  // POST as multipart/form-data
  std::string target;      // the action resolved against the page, query and fragment cut (GET: query added)
  std::string body;        // a POST's application/x-www-form-urlencoded body
  std::vector<cvFormEntry> entries;
};

// The submission of a form by a submitter (-1: none, as Enter in a field
// submits): the submitter's formaction, formmethod and formenctype before
// the form's action, method and enctype; the named, enabled fields in
// document order (check boxes and radio buttons when checked, every
// selected option of a select list, of the buttons only the submitter,
// never reset or plain buttons). `encode` turns a UTF-8 text into the
// bytes of the page's charset before it is form-encoded (UTF-8 as it is
// when null). False when the form is no form of the page.
bool cv_FormSubmission(const cvPage& page, size_t form, int submitter, cvFormSubmission* out,
                       std::string (*encode)(const std::string& utf8, const std::string& charset) = nullptr);

// Reads markup (UTF-8) into the page's document, elements, text and title
// (the page's URL is the document's base).
void cv_ParseMarkup(const std::string& markup, cvPage& page, uintptr_t& serials,
                    const cvDocumentSettings& settings = cvDocumentSettings(), cvFontSource* fonts = nullptr);

// Reads plain text (UTF-8) into the page: its document shows the text's
// lines as they are (cvDocument::ReadText), its text is the text.
void cv_ReadText(std::string text, cvPage& page, uintptr_t& serials,
                 const cvDocumentSettings& settings = cvDocumentSettings(), cvFontSource* fonts = nullptr);

// The charset a body declares in its first 1024 bytes (<meta charset> or a
// Content-Type meta), lower case; empty when none.
std::string cv_DeclaredCharset(const std::string& body);
// The charset parameter of a Content-Type value, lower case; empty when none.
std::string cv_ContentTypeCharset(const std::string& contentType);
// The bytes in UTF-8: ISO-8859-1 (and its other names) and windows-1252 byte
// by byte; anything else as UTF-8, each byte of a broken sequence becoming
// U+FFFD.
std::string cv_ToUtf8FromCharset(const std::string& bytes, const std::string& charset);

// The scheme of a URL in lower case ("" when it has none).
std::string cv_UrlScheme(const std::string& url);
// Whether the URL is one the network fetches (http or https).
bool cv_IsNetworkUrl(const std::string& url);
// A link's target made absolute against a page's URL.
std::string cv_ResolveUrl(const std::string& base, const std::string& link);
// The path of a "file:///" URL as a device path ("/a/b"), its escapes
// decoded and its "." and ".." steps taken; false when a step would leave the
// device root or the URL is no file URL of this device.
bool cv_DevicePath(const std::string& url, std::string* out);
// Whether the page at `pageUrl` may show the picture at `url` from the
// device: only a local page (a file of the device) does, and only pictures
// of the device's scrap folder ("/scrap"), where saved scraps lie. A page
// from the network never reads a file of the device.
bool cv_IsScrapPicture(const std::string& pageUrl, const std::string& url);
// "%XX" escapes decoded; a "%" not followed by two hex digits stays.
std::string cv_PercentDecode(const std::string& text);
// The media type and bytes a "data:" URL carries (RFC 2397: base64 or
// percent-encoded; "text/plain;charset=US-ASCII" when it names no media
// type, "text/plain" before parameters given alone). False for another scheme, a URL without its comma, broken
// base64 or more than `limit` bytes.
bool cv_DecodeDataUrl(const std::string& url, size_t limit, std::string* mediaType, std::string* bytes);

std::u16string cv_ToUtf16(const std::string& utf8);
// The UTF-16 of utf8's bytes [begin, end) (a sequence that `end` cuts is
// broken).
std::u16string cv_ToUtf16(const std::string& utf8, size_t begin, size_t end);
// The UTF-16 of `length` bytes of UTF-8 (a sequence that the length cuts is
// broken).
std::u16string cv_ToUtf16(const char* utf8, size_t length);
// Whether the bytes are UTF-8 as cv_DecodeUtf8 reads it: no broken
// sequence, so that reading them as UTF-8 gives them back unchanged.
bool cv_IsUtf8(const std::string& bytes);
// The code point of the UTF-8 sequence at i (bounded by the text); n is set
// to the bytes taken (1 for a broken sequence, which gives U+FFFD).
uint32_t cv_DecodeUtf8(const std::string& s, size_t i, size_t* n);
// Appends a code point as UTF-8 (U+FFFD for 0, a surrogate or past U+10FFFF).
void cv_AppendUtf8(std::string& out, uint32_t cp);
// Runs of white space as one space, none at either end.
std::string cv_CollapseSpace(const std::string& s);
// The characters of UTF-16 text up to `end` units (a surrogate pair counts
// as one).
size_t cv_CharCount(const std::u16string& text, size_t end = std::u16string::npos);
std::string cv_ToUtf8(const char16_t* text, size_t length);
std::string cv_ToUtf8(const std::u16string& text);
bool cv_SameNoCase(const std::string& a, const std::string& b);
std::string cv_Lower(std::string s);
// Decodes the entities of a text (bounded by the text).
std::string cv_DecodeEntities(const std::string& s);
