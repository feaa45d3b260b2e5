// The stand-in core's reader of compiled WML: WBXML (versions 1.0 to 1.3)
// with the tag, attribute start and attribute value tokens of WML 1.1 to
// 1.3 (code page 0), decoded into the same element tree the text reader
// gives (cvWmlDeck.h). Inline strings, string table references, entities,
// literal tags and attributes, and variable references (written back as
// "$(name:escape)", "$(name:unesc)" or "$(name:noesc)") are read; processing
// instructions and opaque data are passed over. Strings in UTF-8,
// ISO-8859-1 or US-ASCII become UTF-8. Pure functions, any thread.
#pragma once

#include <string>

#include "standins/core/cvWmlDeck.h"

// Whether bytes look like WBXML: a version byte of 0 to 3 followed by a
// public identifier (text WML begins with "<", a byte order mark or white
// space).
bool cv_IsWbxml(const std::string& bytes);

// Decodes a compiled deck into `root` (its root element); false for bytes
// that are no well-formed WBXML of WML (a token without meaning, a string
// or table reference past the end, a document cut short), with a short
// reason in `error` when given.
bool cv_DecodeWbxml(const std::string& bytes, cvWmlNode* root, std::string* error = nullptr);
