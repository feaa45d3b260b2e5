// The stand-in core's WML fields and variables: the input formats of WML
// text inputs (which characters a field takes at each place, and how many
// it takes), variable references in texts ("$(name)", "$name", with the
// conversions escape, unesc and noesc, "$$" for a "$"), and the tasks of a
// card worked out from the card's fields when they are carried out: a
// variable is the current value of the card's field of that name. Pure
// functions over the page model, used on the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "standins/core/cvPage.h"

// A text with its variable references replaced by `value` of their names:
// URL-escaped when the reference asks for it (":e", ":escape") or, in a
// URL (`url`), when it names no conversion; as they are for ":n", ":noesc";
// with "%XX" escapes decoded for ":u", ":unesc".
std::string cv_WmlSubstitute(const std::string& text, bool url,
                             const std::function<std::string(const std::string& name)>& value);

// An input format expanded: one entry per place of the field, each a
// format letter (A a N n X x M m) or a literal character; a star letter
// for every place after them (0: none).
struct cvWmlFormat {
  struct Place {
    char32_t code = 0;
    bool literal = false;
  };
  std::vector<Place> places;
  char32_t star = 0;
};
// The format as written: "3N" is three places of N, "\-" a literal "-",
// "*a" any number of a (only at the end), other letters a place each.
cvWmlFormat cv_WmlParseFormat(const std::string& format);
// Whether the format lets the character stand at the place (from 0).
bool cv_WmlFormatAllows(const cvWmlFormat& format, size_t place, char32_t c);
// The most characters the format takes; -1 when a star leaves it open.
long cv_WmlFormatLimit(const cvWmlFormat& format);

// Whether the page shows a WML card.
bool cv_IsCardPage(const cvPage& page);
// The value of a card's variable: the current value of the page's field of
// that name (an input's value, a select list's chosen option), else empty.
std::string cv_WmlVariable(const cvPage& page, const std::string& name);
// Brings the card's tasks to the values of its fields: each hidden field of
// a task's form (data-wml-value) and each address that names variables
// (data-wml-href: links' href, forms' action) is worked out again. Nothing
// is done on a page that shows no card.
void cv_WmlApplyVariables(cvPage& page);
