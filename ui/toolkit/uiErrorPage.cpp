#include "ui/toolkit/uiErrorPage.h"

#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------- messages

struct KindMessage {
  int32_t kind;
  const char* first;
  const char* second;  // null: as the first style
};

const KindMessage kKindMessages[] = {
    {1, "Cannot Connect!!", nullptr},
    {2, "Cannot Search DNS!!", "For Wireless Internet Services, please dial *611"},
    {3, "Connection Timeout!!!", nullptr},
    {6, "Content Error!<br/>Invalid Chunk Size!", nullptr},
    {7, "Unknown Error!!", nullptr},
    {8, "Content Error!<br/>Interrupt Mime Type!", nullptr},
    {9, "Content Error!<br/>No Multipart File Available!", nullptr},
    {10, "Cannot Redirect!!", nullptr},
    {11, "Unknown User!", "For Wireless Internet Services, Please dial *611!"},
    {12, "Compression Type Not supported!", nullptr},
    {13, "Content Error!<br/>Not A Supported MimeType!", nullptr},
    {14, "Invalid Url!", nullptr},
    {15, "There is no local file available.", nullptr},
    {16, "Content Error!<br/>Not A Supported Method!", nullptr},
    {17, "Cannot Find File!!", nullptr},
    {18, "Cannot Create Socket!!", nullptr},
    {19, "Unsupported Protocol!", nullptr},
    {20, "Content Error!<br/>Unmatched Resource Part Info!", nullptr},
    {21, "Content Error!<br/>Unused Resource Part Info!!", nullptr},
    {22, "Cannot write File!", nullptr},
    {23, "E2E Security Error!", nullptr},
    {25, "Connection Failure!(SSL)", nullptr},
    {26, "Content Error!<br/>Can not Support!!", nullptr},
    {31, "Too large contents.", nullptr},
    {32, "Network Connection Lost!!", nullptr},
    {33, "Network Connection Lost!!", nullptr},
    {36, "Network Connection Lost!!", nullptr},
    {39, "Insufficient memory!<br/>Can not load page", nullptr},
};

constexpr int32_t kKindHttpStatus = 4;
constexpr int32_t kKindNoMemory = 39;
constexpr const char* kNoDetailMessage = "Fail to Connect!";

const KindMessage* FindKind(int32_t kind) {
  for (const KindMessage& m : kKindMessages) {
    if (m.kind == kind) return &m;
  }
  return nullptr;
}

const char* const kStatus4xx[] = {
    "HTTP 400 Bad Request",
    "HTTP 401 Unauthorized",
    "HTTP 402 Payment Required",
    "HTTP 403 Forbidden",
    "HTTP 404 Page not found",
    "HTTP 405 Method Not Allowed",
    "HTTP 406 Not Acceptable",
    "HTTP 407 Authentication Required",
    "HTTP 408 Request Timeout",
    "HTTP 409 Conflict",
    "HTTP 410 Gone",
    "HTTP 411 Length Required",
    "HTTP 412 Precondition Failed",
    "HTTP 413 Request Entity Too Large",
    "HTTP 414 Request-URI Too Long",
    "HTTP 415 Unsupported Media Type",
    "HTTP 416 Requested Range Not Satisfiable",
    "HTTP 417 Expectation Failed",
};

const char* const kStatus5xx[] = {
    "HTTP 500 Internal Server Error",
    "HTTP 501 Not Implemented",
    "HTTP 502 Bad Gateway",
    "HTTP 503 Service Unavailable",
    "HTTP 504 Gateway Timeout",
    "HTTP 505 HTTP Version Not Supported",
};

const char* ProgressWord(int32_t state) {
  switch (state) {
    case 2: return "Conn..";
    case 3: return "Send..";
    case 4: return "Recv..";
    case 5: return "Wait..";
    default: return nullptr;
  }
}

constexpr int32_t kStatePage = 6;

// ---------------------------------------------------------------- templates

// The first style around its one "%s": the text before it (with the picture
// between two parts) and after it.
const char kFirstHead[] =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">"
    "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
    "<title>Untitled Document</title></head>"
    "<body topmargin=\"0\" leftmargin=\"0\">"
    "<table width=\"1000\" height=\"405\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" background=\""
    "data:image/png;base64,";
const char kFirstMiddle[] =
    "\"><tr valign=\"top\"><td align=\"left\">"
    "<table width=\"1000\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"
    "<tr><td width=\"150\" height=\"150\">&nbsp;</td><td>&nbsp;</td><td width=\"150\">&nbsp;</td></tr>"
    "<tr><td height=\"80\">&nbsp;</td><td align=\"center\">"
    // The face is the device's Korean "Gothic" font, named in EUC-KR.
    "<font face=\"rix\xB0\xED\xB5\xF1 M\"color=\"#ffffff\" size=\"+2\">";
const char kFirstTail[] =
    "</font></td><td>&nbsp;</td></tr>"
    "<tr><td height=\"40\">&nbsp;</td><td>&nbsp;</td></tr></table></td></tr></table></body></html>";

// The second style: 25 lines, each followed by nine tabs and a blank (the
// thirteenth by ten tabs), the last by nothing. Its "%s" are the title and
// the message.
#define UI_PAD "\t\t\t\t\t\t\t\t\t "
const char kCompactTemplate[] =
    "<html>" UI_PAD
    "<head> <title>%s</title> </head>" UI_PAD
    "<body><table width=\"240\" height=\"200\">" UI_PAD
    "<tr><td height=\"13px\" colspan=\"3\">&nbsp;</td></tr>" UI_PAD
    "<tr>" UI_PAD
    "<td width=\"15px\"></td>" UI_PAD
    "<td align=\"left\" valign=\"top\">" UI_PAD
    "<table>" UI_PAD
    "<tr>" UI_PAD
    "<td><img src=\"file://recentpage_images/windowerror_icon.gif\"></td>" UI_PAD
    "<td><b>Corvane Browser<br>Cannot open the page.</b></td>" UI_PAD
    "</tr>" UI_PAD
    "<tr><td height=\"5px\"></td></tr>\t" UI_PAD
    "</table>" UI_PAD
    "<hr color=\"#8dcff4\">" UI_PAD
    "<table>" UI_PAD
    "<tr><td align=\"left\"><font color=\"#3d3d3d\">%s</font></td></tr>" UI_PAD
    "<tr><td align=\"left\" valign=center><font color=\"#3d3d3d\">Press Refresh to Retry.</font></td></tr>" UI_PAD
    "</table>" UI_PAD
    "</td>" UI_PAD
    "<td width=\"15px\"></td>" UI_PAD
    "</tr>" UI_PAD
    "</table>" UI_PAD
    "</body>" UI_PAD
    "</html>";
#undef UI_PAD

// Bytes of the second template without its two "%s".
constexpr size_t kCompactFixed = sizeof(kCompactTemplate) - 1 - 4;

// ---------------------------------------------------------------- writing

// Appends into a bounded area; never writes past `cap` (the end byte
// included).
struct Writer {
  char* out;
  size_t cap;
  size_t len = 0;

  void Put(const char* text, size_t n) {
    if (len + n >= cap) n = cap - 1 - len;
    std::memcpy(out + len, text, n);
    len += n;
    out[len] = 0;
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
};

// Length of the UTF-8 sequence a lead byte starts (1 for a byte that starts
// none, so that any input moves on).
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Writes the outside text HTML-escaped, at most `room` bytes, stopping
// before the first character (or entity) that does not fit whole.
void PutEscaped(Writer& w, const char* text, size_t room) {
  size_t used = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const char* piece;
    size_t n;
    char raw[4];
    switch (*p) {
      case '&': piece = "&amp;"; n = 5; break;
      case '<': piece = "&lt;"; n = 4; break;
      case '>': piece = "&gt;"; n = 4; break;
      case '"': piece = "&quot;"; n = 6; break;
      case '\'': piece = "&#39;"; n = 5; break;
      default: {
        n = SequenceLength(*p);
        size_t k = 0;
        while (k < n && p[k]) ++k;
        if (k < n) return;  // a cut sequence at the very end of the text
        for (size_t i = 1; i < n; ++i) {
          if ((p[i] & 0xC0) != 0x80) n = 1;  // not a sequence: one byte on its own
        }
        std::memcpy(raw, p, n);
        piece = raw;
        break;
      }
    }
    if (used + n > room) return;
    w.Put(piece, n);
    used += n;
    p += (piece == raw) ? n : 1;
  }
}

// The message of a page: built in (kept as it stands, "<br/>" included) or
// the outside detail text (escaped). Fills `status` for a status without
// its own text.
struct Message {
  const char* text = nullptr;
  bool outside = false;
};

Message ChooseMessage(int32_t kind, uintptr_t detail, bool compact, char* status, size_t statusSize) {
  Message m;
  if (kind == kKindHttpStatus) {
    const auto code = int32_t(uint32_t(detail));
    m.text = compact ? ui_CompactHttpStatusText(code) : ui_HttpStatusText(code);
    if (!m.text) {
      // No text of its own: the page still says what happened.
      std::snprintf(status, statusSize, "HTTP %d", code);
      m.text = status;
    }
    return m;
  }
  if (const KindMessage* k = FindKind(kind)) {
    m.text = (compact && k->second) ? k->second : k->first;
    return m;
  }
  const char* text = reinterpret_cast<const char*>(detail);
  if (!text || !*text) {
    m.text = kNoDetailMessage;
    return m;
  }
  m.text = text;
  m.outside = true;
  return m;
}

void PutMessage(Writer& w, const Message& m, size_t room) {
  if (m.outside) {
    PutEscaped(w, m.text, room);
  } else {
    size_t n = std::strlen(m.text);
    w.Put(m.text, n < room ? n : room);
  }
}

}  // namespace

const char* ui_HttpStatusText(int32_t code) {
  if (code >= 400 && code <= 417) return kStatus4xx[code - 400];
  if (code >= 500 && code <= 505) return kStatus5xx[code - 500];
  return nullptr;
}

const char* ui_CompactHttpStatusText(int32_t code) {
  if (code == 407) return "HTTP 407 For Wireless Internet Services, Please dial *611";
  return ui_HttpStatusText(code);
}

const char* ui_BuildErrorPage(int32_t state, int32_t errorKind, uintptr_t detail, char* buffer) {
  if (const char* word = ProgressWord(state)) return word;
  if (state != kStatePage || !buffer) return "";
  char status[24];
  Message m = ChooseMessage(errorKind, detail, false, status, sizeof status);
  const size_t fixed = (sizeof kFirstHead - 1) + ui_kErrorPagePictureLength + (sizeof kFirstMiddle - 1) +
                       (sizeof kFirstTail - 1);
  if (fixed + 1 > UI_ERROR_PAGE_SIZE) return "";
  Writer w{buffer, UI_ERROR_PAGE_SIZE};
  buffer[0] = 0;
  w.Put(kFirstHead, sizeof kFirstHead - 1);
  w.Put(ui_kErrorPagePicture, ui_kErrorPagePictureLength);
  w.Put(kFirstMiddle, sizeof kFirstMiddle - 1);
  PutMessage(w, m, UI_ERROR_PAGE_SIZE - 1 - fixed);
  w.Put(kFirstTail, sizeof kFirstTail - 1);
  return buffer;
}

const char* ui_BuildCompactErrorPage(int32_t state, int32_t errorKind, uintptr_t detail, char* buffer) {
  if (const char* word = ProgressWord(state)) return word;
  if (state != kStatePage || !buffer) return "";
  char status[24];
  Message m = ChooseMessage(errorKind, detail, true, status, sizeof status);
  const char* title = errorKind == kKindNoMemory ? "Error" : "Network Error";
  // The message is made first (escaped and cut to the room that the title
  // leaves), then the page is formatted in the work area and copied.
  char message[UI_COMPACT_PAGE_WORK_SIZE];
  Writer mw{message, sizeof message};
  message[0] = 0;
  PutMessage(mw, m, UI_COMPACT_PAGE_WORK_SIZE - 1 - kCompactFixed - std::strlen(title));
  char work[UI_COMPACT_PAGE_WORK_SIZE];
  int n = std::snprintf(work, sizeof work, kCompactTemplate, title, message);
  if (n < 0) return "";
  std::memcpy(buffer, work, size_t(n) < sizeof work ? size_t(n) + 1 : sizeof work);
  return buffer;
}
