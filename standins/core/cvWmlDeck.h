// The stand-in core's WML decks: the element tree of a deck, read from text
// WML (its own small XML reader) or from compiled WML (cvWbxml.h), and the
// card of a deck shown as the markup the page model reads (cvPage), its
// elements mapped onto the engine's own: paragraphs, emphasis, tables,
// pictures, links, form fields and buttons. A link of WML's own (<anchor>
// with <go>) keeps its tag as "wml:anchor"; a <do> keeps its tag and label
// around the link or button that carries out its task. A task that sends
// fields (<go> with <postfield>, or method="post") is a form of its own
// whose hidden fields hold the post fields; their values, and addresses
// that name variables, are worked out when the task is carried out
// (cvWmlFields.h). Pure functions, used on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standins/core/cvPage.h"

// One node of a deck: an element (its name, attributes and children) or a
// text (an empty name), in UTF-8.
struct cvWmlNode {
  std::string name;
  std::vector<cvAttribute> attributes;
  std::string text;
  std::vector<cvWmlNode> children;

  const std::string* Find(const std::string& attribute) const;
};

// The deepest nesting a deck is read to: deeper elements are dropped.
constexpr int kCvWmlMaxDepth = 256;

// Reads text WML (UTF-8) into `root` (the <wml> element); false when the
// text holds no <wml> element. Declarations, processing instructions and
// comments are passed over; character references and the XML entities are
// decoded; CDATA sections are text; an end tag closes the elements it
// encloses.
bool cv_ParseWmlText(const std::string& utf8, cvWmlNode* root);

// Whether a content type is a deck's: text or compiled WML.
bool cv_IsDeckType(const std::string& contentType);

// The deck of a body: compiled WML when the bytes are WBXML, else text WML
// (`utf8` is the body read in its charset). False when neither gives a
// <wml> element.
bool cv_ReadDeckTree(const std::string& bytes, const std::string& utf8, cvWmlNode* root);

// The card a deck shows for a fragment: the card of that id, else the
// first; null for a deck without cards.
const cvWmlNode* cv_DeckCard(const cvWmlNode& deck, const std::string& fragment);

// The markup (UTF-8 HTML) that shows a card of the deck: its title, its
// contents, and the <do> elements of the deck's template that the card
// does not shadow, after them.
std::string cv_CardMarkup(const cvWmlNode& deck, const cvWmlNode& card);

// Reads a deck into the page as cv_ParseMarkup reads markup: the card named
// by the fragment of the page's URL (the first one else), its variables
// set from the first values of its fields. False when the body is no deck;
// the page is then left as it was.
bool cv_ReadDeck(const std::string& bytes, const std::string& utf8, cvPage& page, uintptr_t& serials,
                 const cvDocumentSettings& settings = cvDocumentSettings(), cvFontSource* fonts = nullptr);
