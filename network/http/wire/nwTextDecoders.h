// The two text decoders of the network's service interface: quoted-printable
// and Base64, each written for the decoded bytes of a whole text into a
// caller's buffer. Runs on the UI thread; no locks.
//
// Output bound: neither decoder ever writes more than the text's length + 2
// bytes (the quoted-printable decoder adds a line feed and a zero byte to a
// text without escapes); size every buffer from that.
#pragma once

#include <cstddef>
#include <cstdint>

// The buffer size that holds the decoding of a text of `length` bytes.
constexpr size_t nw_DecodedBound(size_t length) { return length + 2; }

// Decodes quoted-printable: "=" and two digits 0-9 or A-F (upper case; "="
// itself counts 0) give one byte, an escape with any other character gives
// a zero byte; other characters are copied. A text that ends within an
// escape ends the output there with a zero byte and answers the count so
// far. Otherwise a line feed and a zero byte are appended and the answer is
// the count of steps (one per copied character or escape) + 1.
int32_t nw_DecodeQuotedPrintable(const char* text, char* out);

// Decodes Base64 in groups of four characters: A-Z, a-z, 0-9, "+", "/" give
// 0-63, every other character (padding and line ends included) 0. Each
// complete group writes three bytes; characters after the last complete
// group are ignored. A zero byte follows; the answer is the number of bytes
// written before it (a multiple of 3).
int32_t nw_DecodeBase64(const char* text, char* out);
