// File-name extensions of stored response bodies: every body file in
// "wps://cache" or "wps://temp" ends in an extension chosen by the
// content-type code of its response. Plain functions; UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The size of a record's body file name field, terminator included.
constexpr size_t NW_BODY_FILE_NAME_SIZE = 16;

// The extension of a content-type code (".html" for 4098); ".unk" for a
// code without a row.
const char* nw_BodyExtension(uint32_t contentTypeCode);

// Appends the extension of the code to the zero-ended name in a field of
// `size` bytes. Nothing is appended when the result would not fit (the
// name stays as it was): false then, true otherwise.
bool nw_AppendBodyExtension(char* name, size_t size, uint32_t contentTypeCode);
