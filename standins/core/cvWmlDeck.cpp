// The stand-in core's WML decks (see cvWmlDeck.h).
#include "standins/core/cvWmlDeck.h"

#include "standins/core/cvPage.h"
#include "standins/core/cvWbxml.h"
#include "standins/core/cvWmlFields.h"

namespace {

// The same four characters end tag names and unquoted attribute values, and are trimmed from both
// ends of a content type.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A name runs up to a delimiter rather than over a list of letters, so colons, digits, hyphens and
// the bytes of UTF-8 characters all belong to it.
bool IsNameChar(char c) { return !IsSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\''; }

// ------------------------------------------------------------ text WML

class TextReader {
 public:
  // The reader keeps a reference to the text, so the string must outlive it.
  explicit TextReader(const std::string& s) : m_s(s) {}

  // Each pass takes the text before the next "<" and then one construct, and every branch moves
  // m_at forward, so the loop ends. Elements still open at the end of the input are closed as if
  // their end tags stood there. `root` is written only once a <wml> element is found.
  bool Read(cvWmlNode* root) {
    m_open.emplace_back();  // the document around the root
    while (m_at < m_s.size()) {
      const size_t lt = m_s.find('<', m_at);
      if (lt != m_at) {
        AddText(cv_DecodeEntities(m_s.substr(m_at, lt == std::string::npos ? std::string::npos : lt - m_at)));
        if (lt == std::string::npos) break;
        m_at = lt;
      }
      // The longer prefixes have to be tried first: comments and CDATA sections also begin with
      // "<!", and Declaration would take them otherwise.
      if (Starts("<!--")) {
        Skip("-->");
      } else if (Starts("<![CDATA[")) {
        // 9 is the length of "<![CDATA[". The contents are added without decoding entities, so
        // "&amp;" stays as written here; an unclosed section runs to the end of the text.
        const size_t end = m_s.find("]]>", m_at + 9);
        AddText(m_s.substr(m_at + 9, end == std::string::npos ? std::string::npos : end - m_at - 9));
        m_at = end == std::string::npos ? m_s.size() : end + 3;
      } else if (Starts("<?")) {
        Skip("?>");
      } else if (Starts("<!")) {
        Declaration();
      } else if (Starts("</")) {
        EndTag();
      } else {
        StartTag();
      }
    }
    while (m_open.size() > 1) Close();
    // The pointer leads into the tree held by m_open, so the element is copied out before the
    // reader goes away.
    const cvWmlNode* wml = FindWml(m_open.front(), 0);
    if (!wml) return false;
    *root = *wml;
    return true;
  }

 private:
  // The comparison is cut off at the end of the text, so a prefix longer than what is left does
  // not match.
  bool Starts(const char* prefix) const { return m_s.compare(m_at, std::char_traits<char>::length(prefix), prefix) == 0; }
  void Skip(const char* end) {
    // The search starts past the two opening characters; without an end mark the rest of the text
    // is passed over.
    const size_t at = m_s.find(end, m_at + 2);
    m_at = at == std::string::npos ? m_s.size() : at + std::char_traits<char>::length(end);
  }
  // A document type declaration, with its internal subset in brackets.
  void Declaration() {
    // In <!DOCTYPE wml [<!ENTITY a "b">]> the first ">" comes at bracket depth 1 and is passed;
    // the last comes at depth 0 and ends the declaration.
    int brackets = 0;
    for (++m_at; m_at < m_s.size(); ++m_at) {
      const char c = m_s[m_at];
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
      // A stray "]" takes the count below zero, and a ">" still ends the declaration then.
      if (c == '>' && brackets <= 0) {
        ++m_at;
        return;
      }
    }
  }
  void AddText(const std::string& text) {
    if (text.empty()) return;
    cvWmlNode& parent = m_open.back();
    // Adjoining pieces join into one text node: "a<!-- x -->b" gives a single "ab". An empty name
    // marks a text, which holds because StartTag drops nameless elements.
    if (!parent.children.empty() && parent.children.back().name.empty()) {
      parent.children.back().text += text;
      return;
    }
    cvWmlNode node;
    node.text = text;
    parent.children.push_back(std::move(node));
  }
  // An element reaches its parent's children only when it closes. Callers keep at least two
  // entries in m_open, since the parent must still be there after the pop.
  void Close() {
    cvWmlNode node = std::move(m_open.back());
    m_open.pop_back();
    m_open.back().children.push_back(std::move(node));
  }
  void EndTag() {
    m_at += 2;
    size_t end = m_at;
    while (end < m_s.size() && IsNameChar(m_s[end])) ++end;
    const std::string name = m_s.substr(m_at, end - m_at);
    // Whatever stands between the name and the ">" is ignored.
    const size_t gt = m_s.find('>', end);
    m_at = gt == std::string::npos ? m_s.size() : gt + 1;
    // The end tag closes its element and the ones it encloses; one that
    // closes nothing open is passed over.
    for (size_t i = m_open.size(); i-- > 1;) {
      // The search goes from the innermost element outwards and stops before index 0, the
      // document. With document, wml, card, p and b open, "</p>" matches at index 3, and two calls
      // of Close end b and then p.
      if (m_open[i].name != name) continue;
      while (m_open.size() > i) Close();
      return;
    }
  }
  // Reads the name, then attributes until ">" or the end of the text; a tag cut short keeps the
  // attributes read so far. The element is either added to its parent at once or left open on the
  // stack.
  void StartTag() {
    ++m_at;
    size_t end = m_at;
    while (end < m_s.size() && IsNameChar(m_s[end])) ++end;
    cvWmlNode node;
    node.name = m_s.substr(m_at, end - m_at);
    m_at = end;
    bool empty = false;
    for (;;) {
      while (m_at < m_s.size() && IsSpace(m_s[m_at])) ++m_at;
      if (m_at >= m_s.size()) break;
      const char c = m_s[m_at];
      if (c == '>') {
        ++m_at;
        break;
      }
      // A "/" between attributes marks the element as empty; one inside an unquoted value, as in
      // href=a/b, is part of the value.
      if (c == '/') {
        empty = true;
        ++m_at;
        continue;
      }
      size_t nameEnd = m_at;
      while (nameEnd < m_s.size() && IsNameChar(m_s[nameEnd])) ++nameEnd;
      // What gets here is a "<", a quote or a "=" with no name before it. It must be stepped over,
      // or the loop would stand still.
      if (nameEnd == m_at) {
        ++m_at;  // a stray character
        continue;
      }
      // An attribute without "=" keeps this empty value, so Find still reports it as present.
      cvAttribute attribute{m_s.substr(m_at, nameEnd - m_at), ""};
      m_at = nameEnd;
      while (m_at < m_s.size() && IsSpace(m_s[m_at])) ++m_at;
      if (m_at < m_s.size() && m_s[m_at] == '=') {
        ++m_at;
        while (m_at < m_s.size() && IsSpace(m_s[m_at])) ++m_at;
        if (m_at < m_s.size() && (m_s[m_at] == '"' || m_s[m_at] == '\'')) {
          // Only the same kind of quote closes the value, so title="it's" keeps its apostrophe. An
          // unclosed value takes the rest of the text.
          const size_t close = m_s.find(m_s[m_at], m_at + 1);
          const size_t stop = close == std::string::npos ? m_s.size() : close;
          attribute.value = cv_DecodeEntities(m_s.substr(m_at + 1, stop - m_at - 1));
          m_at = close == std::string::npos ? m_s.size() : close + 1;
        } else {
          size_t valueEnd = m_at;
          while (valueEnd < m_s.size() && !IsSpace(m_s[valueEnd]) && m_s[valueEnd] != '>') ++valueEnd;
          attribute.value = cv_DecodeEntities(m_s.substr(m_at, valueEnd - m_at));
          m_at = valueEnd;
        }
      }
      node.attributes.push_back(std::move(attribute));
    }
    // "<>" and "< p>" give no name and are dropped, since a nameless node would count as a text in
    // the tree.
    if (node.name.empty()) return;
    // Past the deepest nesting kept, elements are dropped and their text
    // goes to the deepest element kept.
    if (m_open.size() > size_t(kCvWmlMaxDepth)) return;
    // An empty element never enters m_open, so no end tag is awaited for it.
    if (empty) {
      m_open.back().children.push_back(std::move(node));
    } else {
      m_open.push_back(std::move(node));
    }
  }
  // Searches depth first from the document at depth 0. Names are compared down to depth 3, so
  // <wml> is found inside at most two enclosing elements. The match is case-sensitive.
  static const cvWmlNode* FindWml(const cvWmlNode& node, int depth) {
    if (node.name == "wml") return &node;
    if (depth > 2) return nullptr;
    for (const cvWmlNode& child : node.children) {
      if (const cvWmlNode* found = FindWml(child, depth + 1)) return found;
    }
    return nullptr;
  }

  const std::string& m_s;
  size_t m_at = 0;
  // The stack of open nodes: the front is the nameless document, the back the innermost open
  // element, which receives new text and children.
  std::vector<cvWmlNode> m_open;
};

// ------------------------------------------------------------ the card

std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Double quotes are escaped because Attr sets values between them; a single quote can stay
      // as it is.
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Begins with a space, so calls can be chained straight after a tag name. The value is escaped
// here, so callers pass it raw; escaping it beforehand would do it twice.
std::string Attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + Escape(value) + "\""; }

// Text as shown before any variable is set: references give nothing, "$$"
// a "$".
std::string Shown(const std::string& text, bool url) {
  // "Hi $(n), $$5" becomes "Hi , $5".
  return cv_WmlSubstitute(text, url, [](const std::string&) { return std::string(); });
}

// Looks at direct children only and gives the first task; null when the holder has none, which
// callers must check.
const cvWmlNode* TaskOf(const cvWmlNode& holder) {
  for (const cvWmlNode& child : holder.children) {
    if (child.name == "go" || child.name == "prev" || child.name == "refresh" || child.name == "noop") return &child;
  }
  return nullptr;
}

// The text inside a node, variables unset.
std::string TextIn(const cvWmlNode& node) {
  // References are still in the text as written, so callers put the result through Shown.
  if (node.name.empty()) return node.text;
  std::string text;
  for (const cvWmlNode& child : node.children) text += TextIn(child);
  return text;
}

// Builds the markup by appending to `out` while walking the tree. Node chooses by element name and
// hands over to Task, Do and Select; Children and Task lead back to Node one level deeper. Opening
// and closing tags are written around those calls, so their order is the order of the output.
class CardWriter {
 public:
  std::string out;

  void Children(const cvWmlNode& node, int depth) {
    for (const cvWmlNode& child : node.children) Node(child, depth + 1);
  }

  // A task's control: `tag` is the link's tag; `label` the text of a
  // button when the task sends fields; `inner` the node whose contents are
  // the link's text (null: the label).
  void Task(const cvWmlNode& task, const char* tag, const std::string& label, const cvWmlNode* inner,
            const std::string& accesskey, int depth) {
    // The task is itself a child of `inner` and is left out by comparing addresses, so `task` must
    // be a reference into that node and not a copy.
    auto linkText = [&] {
      if (inner) {
        for (const cvWmlNode& child : inner->children)
          if (&child != &task) Node(child, depth + 1);
      } else {
        out += Escape(label);
      }
    };
    const std::string key = accesskey.empty() ? std::string() : Attr("accesskey", accesskey);
    // WML's own link looks as the engine's links do.
    const std::string look =
        std::string(tag) == "wml:anchor" ? " style=\"color:#0000EE;text-decoration:underline\"" : "";
    // There is no address to give, so the link carries "#" and the task is named in data-wml-task.
    if (task.name == "prev") {
      out += std::string("<") + tag + " href=\"#\" data-wml-task=\"prev\"" + key + look + ">";
      linkText();
      out += std::string("</") + tag + ">";
      return;
    }
    if (task.name != "go") {
      // A refresh or a task that does nothing: its text alone.
      linkText();
      return;
    }
    const std::string* href = task.Find("href");
    const std::string target = href ? *href : std::string();
    // With a "$" in it, the address is also kept as written in data-wml-href. "list?q=$(q)" gives
    // href "list?q=" now, and cv_WmlApplyVariables fills in the value later from the kept text.
    const bool variable = target.find('$') != std::string::npos;
    const std::string* method = task.Find("method");
    const bool post = method && cv_SameNoCase(*method, "post");
    std::vector<const cvWmlNode*> fields;
    for (const cvWmlNode& child : task.children)
      if (child.name == "postfield") fields.push_back(&child);
    // A plain link is enough for a get without fields; a post needs a form even when it has no
    // fields.
    if (!post && fields.empty()) {
      out += std::string("<") + tag + Attr("href", Shown(target, true));
      if (variable) out += Attr("data-wml-href", target);
      out += key + look + ">";
      linkText();
      out += std::string("</") + tag + ">";
      return;
    }
    // A task that sends fields: a form of its own, the post fields its
    // hidden fields, a button that carries it out.
    out += "<form style=\"display:inline\"" + Attr("method", post ? "post" : "get") + Attr("action", Shown(target, true));
    if (variable) out += Attr("data-wml-href", target);
    if (const std::string* enctype = task.Find("enctype")) out += Attr("enctype", *enctype);
    out += ">";
    for (const cvWmlNode* field : fields) {
      const std::string* name = field->Find("name");
      const std::string* value = field->Find("value");
      // A field without a name is left out; one without a value is sent empty.
      if (!name) continue;
      const std::string v = value ? *value : std::string();
      // The value attribute starts with its references empty, while data-wml-value keeps the raw
      // text from which cv_WmlApplyVariables works it out each time.
      out += "<input type=\"hidden\"" + Attr("name", Shown(*name, false)) + Attr("value", Shown(v, false)) +
             Attr("data-wml-value", v) + ">";
    }
    // A submit button's text is an attribute, so the contents of an <anchor> are reduced to plain
    // text here instead of being written by linkText.
    const std::string text = inner ? cv_CollapseSpace(Shown(TextIn(*inner), false)) : label;
    out += "<input type=\"submit\"" + Attr("value", text) + key + "></form>";
  }

  void Do(const cvWmlNode& node, int depth) {
    const std::string* type = node.Find("type");
    const std::string* given = node.Find("label");
    std::string label = given ? Shown(*given, false) : std::string();
    // This also covers a label that was only a reference, such as "$(x)", which is empty once
    // variables are taken as unset.
    if (label.empty()) {
      const std::string t = type ? cv_Lower(*type) : std::string();
      label = t == "accept" ? "OK" : t == "prev" ? "Back" : t == "help" ? "Help" : t == "reset" ? "Reset"
              : t == "delete" ? "Delete" : t == "options" ? "Options" : "Do";
    }
    out += "<do" + Attr("label", label) + (type ? Attr("type", *type) : std::string()) + ">";
    // Without a task only the empty <do> wrapper is written.
    if (const cvWmlNode* task = TaskOf(node)) Task(*task, "a", label, nullptr, std::string(), depth);
    out += "</do> ";
  }

  void Select(const cvWmlNode& node) {
    const std::string* name = node.Find("name");
    const std::string* multiple = node.Find("multiple");
    const bool many = multiple && cv_SameNoCase(*multiple, "true");
    out += "<select";
    if (name) out += Attr("name", *name);
    if (many) out += " multiple";
    out += ">";
    // The options chosen at first: those of the list's value (";"
    // separated), else of its 1-based indexes.
    const std::string* value = node.Find("value");
    const std::string* ivalue = node.Find("ivalue");
    // Compares whole parts, so "10" does not match "1". An empty list has one empty part, and "a;"
    // has the parts "a" and "", which is why the loop runs while `at` equals the size.
    auto listed = [](const std::string& list, const std::string& item) {
      size_t at = 0;
      while (at <= list.size()) {
        const size_t end = list.find(';', at);
        if (list.substr(at, end == std::string::npos ? std::string::npos : end - at) == item) return true;
        if (end == std::string::npos) break;
        at = end + 1;
      }
      return false;
    };
    // Counts across option groups: after a group of two options, the next option is number 3.
    int index = 0;
    Options(node, [&](const cvWmlNode& option) {
      ++index;
      const std::string* v = option.Find("value");
      // The presence of `value`, even if nothing matches it, sets `ivalue` aside. With only
      // ivalue="1;3" the first and third options are selected; "0" selects none, as the index
      // starts at 1.
      const bool chosen = (value && v && listed(*value, *v)) || (!value && ivalue && listed(*ivalue, std::to_string(index)));
      out += "<option";
      if (v) out += Attr("value", *v);
      if (chosen) out += " selected";
      out += ">" + Escape(cv_CollapseSpace(Shown(TextIn(option), false))) + "</option>";
    });
    out += "</select>";
  }

  // Walks the options in document order, groups within groups included, and writes the <optgroup>
  // tags around them; `each` writes the option itself. Other children are skipped.
  template <class Each>
  void Options(const cvWmlNode& node, const Each& each) {
    for (const cvWmlNode& child : node.children) {
      if (child.name == "option") {
        each(child);
      } else if (child.name == "optgroup") {
        const std::string* title = child.Find("title");
        out += "<optgroup" + Attr("label", title ? *title : std::string()) + ">";
        Options(child, each);
        out += "</optgroup>";
      }
    }
  }

  void Node(const cvWmlNode& node, int depth) {
    // Bounds the recursion: Children adds one to the depth at each level, and anything deeper is
    // left out of the markup.
    if (depth > kCvWmlMaxDepth) return;
    const std::string& n = node.name;
    if (n.empty()) {
      out += Escape(Shown(node.text, false));
      return;
    }
    if (n == "p") {
      // align="Center" with mode="nowrap" gives "margin:0.4em
      // 0;text-align:center;white-space:nowrap".
      std::string style = "margin:0.4em 0";
      if (const std::string* align = node.Find("align")) style += ";text-align:" + cv_Lower(*align);
      if (const std::string* mode = node.Find("mode"))
        if (cv_SameNoCase(*mode, "nowrap")) style += ";white-space:nowrap";
      out += "<div" + Attr("style", style) + ">";
      Children(node, depth);
      out += "</div>";
    } else if (n == "br") {
      out += "<br>";
    } else if (n == "b" || n == "i" || n == "u" || n == "big" || n == "small" || n == "em" || n == "strong" ||
               n == "tr" || n == "td") {
      out += "<" + n + ">";
      Children(node, depth);
      out += "</" + n + ">";
    } else if (n == "table") {
      out += "<table>";
      Children(node, depth);
      out += "</table>";
    } else if (n == "img") {
      out += "<img";
      for (const char* a : {"src", "alt", "width", "height", "align", "vspace", "hspace"}) {
        if (const std::string* v = node.Find(a)) out += Attr(a, Shown(*v, std::string(a) == "src"));
      }
      out += ">";
    } else if (n == "a") {
      const std::string* href = node.Find("href");
      const std::string target = href ? *href : std::string();
      out += "<a" + Attr("href", Shown(target, true));
      if (target.find('$') != std::string::npos) out += Attr("data-wml-href", target);
      if (const std::string* key = node.Find("accesskey")) out += Attr("accesskey", *key);
      if (const std::string* title = node.Find("title")) out += Attr("title", *title);
      out += ">";
      Children(node, depth);
      out += "</a>";
    } else if (n == "anchor") {
      const std::string* key = node.Find("accesskey");
      const cvWmlNode* task = TaskOf(node);
      if (task) {
        // The <anchor> itself is passed as the inner node, so its contents become the link's text
        // and the label can stay empty.
        Task(*task, "wml:anchor", std::string(), &node, key ? *key : std::string(), depth);
      } else {
        out += "<wml:anchor>";
        Children(node, depth);
        out += "</wml:anchor>";
      }
    } else if (n == "do") {
      Do(node, depth);
    } else if (n == "input") {
      const std::string* type = node.Find("type");
      // Any type other than "password", or none, becomes a text field.
      out += "<input" + Attr("type", type && cv_SameNoCase(*type, "password") ? "password" : "text");
      for (const char* a : {"name", "value", "size", "maxlength", "format", "emptyok", "title", "tabindex"}) {
        if (const std::string* v = node.Find(a)) out += Attr(a, *v);
      }
      out += ">";
    } else if (n == "select") {
      // Select walks the options itself, because Node writes nothing for option and optgroup.
      Select(node);
    } else if (n == "fieldset") {
      out += "<fieldset>";
      if (const std::string* title = node.Find("title")) out += "<legend>" + Escape(*title) + "</legend>";
      Children(node, depth);
      out += "</fieldset>";
    } else if (n == "onevent" || n == "timer" || n == "setvar" || n == "access" || n == "meta" || n == "head" ||
               n == "template" || n == "postfield" || n == "go" || n == "prev" || n == "refresh" || n == "noop" ||
               n == "option" || n == "optgroup") {
      // Not shown.
    } else {
      // An element of another name loses its tag, but its contents are still shown.
      Children(node, depth);
    }
  }
};

}  // namespace

// Names are compared with case, and the first of duplicates wins. The pointer leads into this node
// and holds only while its attributes stay unchanged; null means absent, which differs from empty.
const std::string* cvWmlNode::Find(const std::string& attribute) const {
  for (const cvAttribute& a : attributes) {
    if (a.name == attribute) return &a.value;
  }
  return nullptr;
}

bool cv_ParseWmlText(const std::string& utf8, cvWmlNode* root) {
  if (!root) return false;
  TextReader reader(utf8);
  return reader.Read(root);
}

bool cv_IsDeckType(const std::string& contentType) {
  // "text/vnd.wap.wml; charset=utf-8" is cut at the ";" before the comparison; without parameters
  // the whole string is taken.
  std::string type = cv_Lower(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && IsSpace(type.back())) type.pop_back();
  while (!type.empty() && IsSpace(type.front())) type.erase(0, 1);
  return type == "text/vnd.wap.wml" || type == "application/vnd.wap.wmlc";
}

bool cv_ReadDeckTree(const std::string& bytes, const std::string& utf8, cvWmlNode* root) {
  // Bytes recognised as WBXML are not tried as text when decoding fails. On false, `root` may
  // already hold a decoded tree with another root element, so callers must not use it.
  if (cv_IsWbxml(bytes)) return cv_DecodeWbxml(bytes, root) && root->name == "wml";
  return cv_ParseWmlText(utf8, root);
}

const cvWmlNode* cv_DeckCard(const cvWmlNode& deck, const std::string& fragment) {
  const cvWmlNode* first = nullptr;
  for (const cvWmlNode& child : deck.children) {
    if (child.name != "card") continue;
    if (!first) first = &child;
    const std::string* id = child.Find("id");
    // An empty fragment matches no id, so it leads to the first card. The result points into
    // `deck`, which must outlive it.
    if (!fragment.empty() && id && *id == fragment) return &child;
  }
  return first;
}

std::string cv_CardMarkup(const cvWmlNode& deck, const cvWmlNode& card) {
  CardWriter writer;
  std::string& out = writer.out;
  out = "<!DOCTYPE html><html><head>";
  if (const std::string* title = card.Find("title")) out += "<title>" + Escape(Shown(*title, false)) + "</title>";
  out += "</head><body>";
  // Starting from 1 puts the card's children at depth 2, the same depth given to the template's
  // <do> elements below.
  writer.Children(card, 1);
  // The deck's template: its <do> elements that no <do> of the card
  // shadows by name (a <do> is named by its name, else by its type).
  auto nameOf = [](const cvWmlNode& d) {
    const std::string* name = d.Find("name");
    if (name) return *name;
    const std::string* type = d.Find("type");
    return type ? *type : std::string("unknown");
  };
  for (const cvWmlNode& t : deck.children) {
    if (t.name != "template") continue;
    for (const cvWmlNode& d : t.children) {
      if (d.name != "do") continue;
      bool shadowed = false;
      for (const cvWmlNode& own : card.children) shadowed = shadowed || (own.name == "do" && nameOf(own) == nameOf(d));
      if (!shadowed) writer.Do(d, 2);
    }
  }
  out += "</body></html>";
  return out;
}

bool cv_ReadDeck(const std::string& bytes, const std::string& utf8, cvPage& page, uintptr_t& serials,
                 const cvDocumentSettings& settings, cvFontSource* fonts) {
  cvWmlNode deck;
  // Nothing has touched the page up to here, so a body that is no deck leaves it unchanged.
  if (!cv_ReadDeckTree(bytes, utf8, &deck)) return false;
  const size_t hash = page.url.find('#');
  const std::string fragment = hash == std::string::npos ? std::string() : page.url.substr(hash + 1);
  const cvWmlNode* card = cv_DeckCard(deck, fragment);
  // A deck without cards still counts as read and shows an empty body.
  cv_ParseMarkup(card ? cv_CardMarkup(deck, *card) : std::string("<!DOCTYPE html><html><body></body></html>"), page,
                 serials, settings, fonts);
  // The variables start from the first values of the card's fields.
  cv_WmlApplyVariables(page);
  return true;
}
