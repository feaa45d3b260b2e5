// The stand-in core's reading of a page's or style sheet's bytes into
// UTF-8: UTF-8, ISO-8859-1 and windows-1252 by the page model itself
// (cv_ToUtf8FromCharset), every other charset the library knows (EUC-KR,
// KS C 5601, GB2312, GBK, Big5, ISO-8859-2, ...) through the library's
// charset converter (class 4123) reached through its table; and the
// charset of bytes that declare none, guessed by the converter. UI thread.
#pragma once

#include <string>

// The bytes in UTF-8, read in the named charset (a name of the web's, any
// case); a charset neither the core nor the library knows reads as UTF-8,
// each byte of a broken sequence becoming U+FFFD.
std::string cv_DecodeText(const std::string& bytes, const std::string& charset);
// The charset of bytes that declare none: "utf-8" for valid UTF-8 (or
// plain ASCII), else the converter's guess ("euc-kr", ...), else empty.
std::string cv_GuessCharset(const std::string& bytes);
// UTF-8 text in the bytes of the named charset, as a form of a page in that
// charset sends it: UTF-8 and the charsets nobody here knows as it is,
// ISO-8859-1 and windows-1252 byte by byte (a character outside them as
// "&#N;", as browsers send it), every other charset through the library's
// converter.
std::string cv_EncodeText(const std::string& utf8, const std::string& charset);
