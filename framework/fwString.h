// fwString: the library's 8-bit string value. A length in bytes and one word
// that holds either the text itself (up to 3 bytes and a zero byte) or a
// block from the engine allocator (length + 1 bytes, text and zero byte).
// Texts of up to three bytes therefore need no allocation.
//
// Lengths and positions count bytes. Byte-counted operations may put zero
// bytes inside the text; operations on zero-ended text stop at the first.
// Nothing here cuts UTF-8 on its own: where a caller gives a byte count, the
// cut is where the caller puts it (fw_Utf8CutLength finds a safe one).
//
// When memory runs out, an operation leaves the string as it was and answers
// false where it returns a result.
#pragma once

#include <cstdarg>
#include <cstdint>

class fwString {
 public:
  // Longest text held inside the object.
  static constexpr int kInlineMax = 3;
  // Longest text a string holds.
  static constexpr int kMaxLength = 0x7FFFFFF0;
  // Smallest block that Format allocates for a text of 4 bytes or more.
  static constexpr int kFormatMinBlock = 32;

  fwString() = default;
  fwString(const char* text) { Assign(text); }  // NOLINT: implicit by design
  // The one-character text; the character 0 gives an empty string.
  explicit fwString(char c);
  // Counted copy: all length bytes, zero bytes included. When memory runs
  // out the copy is empty.
  fwString(const fwString& other);
  fwString(fwString&& other) noexcept;
  ~fwString() { Empty(); }

  // Frees the block; length 0.
  void Empty();

  // Address of the text (the inline word or the block); never null.
  char* GetBuffer() { return Text(); }
  const char* GetString() const { return Text(); }
  operator const char*() const { return Text(); }  // NOLINT: implicit by design

  int GetLength() const { return static_cast<int>(m_length); }
  bool IsEmpty() const { return m_length == 0; }

  // Discards the text and makes room for n zero bytes (a zero-filled block
  // of n + 1 bytes for n >= 4). When memory runs out, or n is negative or
  // too long, the string is left empty and false is answered.
  bool SetLength(int n);

  // Text assignment: the bytes up to the zero byte. A null text empties.
  bool Assign(const char* text) { return Assign(text, -1); }
  // Counted assignment of n bytes (n < 0: up to the zero byte). A null
  // source, or one whose first byte is 0, empties the string.
  bool Assign(const char* text, int n);
  fwString& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  // Assigns the other's text up to its first zero byte.
  fwString& operator=(const fwString& other) {
    Assign(other.GetString());
    return *this;
  }

  // The byte at a position as a signed character; 0 for a position beyond
  // the length (the position equal to the length gives the final zero).
  char GetAt(int position) const;
  char operator[](int position) const { return GetAt(position); }
  // Writes the byte at a position below the length and answers 1; any other
  // position answers 0 and changes nothing.
  int SetAt(char c, int position);

  // Bytes 65-90 become 97-122, in place, up to the first zero byte.
  void MakeLower();

  // Appending. On failure the string keeps its text and false is answered.
  bool Append(const char* text);               // zero-ended; null appends nothing
  bool Append(const char* bytes, int n);       // n bytes
  bool Append(const fwString& other);          // all the other's bytes
  bool Append(const fwString& other, int n);   // its first n bytes (at most its length)
  fwString& operator+=(const char* text) {
    Append(text);
    return *this;
  }
  fwString& operator+=(const fwString& other) {  // the other's zero-ended text
    Append(other.GetString());
    return *this;
  }
  fwString& operator+=(char c);  // the character 0 appends nothing

  // A counted copy of this string with the operand appended as zero-ended text.
  fwString operator+(const fwString& other) const;
  fwString operator+(const char* text) const;

  // min(count, length - start) bytes from start, appended as zero-ended text
  // (so it ends at a zero byte inside that range). Empty when start or count
  // is negative, count > 0x100000 or start > length.
  fwString Mid(int start, int count) const;

  // Byte-wise difference of strcmp on the zero-ended texts (null reads as
  // the empty text).
  int Compare(const char* text) const;
  int Compare(const fwString& other) const { return Compare(other.GetString()); }
  bool operator==(const fwString& other) const { return Compare(other) == 0; }
  bool operator==(const char* text) const { return Compare(text) == 0; }
  bool operator!=(const fwString& other) const { return Compare(other) != 0; }
  bool operator!=(const char* text) const { return Compare(text) != 0; }

  // fw_StrFind on the text: offset at or after start, -1 when absent.
  int Find(const char* sub, int start = 0) const;
  int Find(const fwString& sub, int start = 0) const { return Find(sub.GetString(), start); }

  // Remove space, tab, CR and LF at the start, the end, or both.
  void TrimLeft();
  void TrimRight();
  void Trim() {
    TrimLeft();
    TrimRight();
  }

  // printf-style formatting with the library's own conversions:
  //   %[0][width|*][.precision|*]letter
  //   c C  the low byte of an int
  //   d D  signed decimal of an int, right-aligned in the width with spaces
  //   x X  unsigned hexadecimal (lower-case digits) of an unsigned int
  //   s S  a text, "(NULL)" for null, right-aligned in the width (never
  //        zero-filled)
  //   f F  a double through the C library's %f with the given width and
  //        precision
  //   %%   a '%'
  // Any other letter ('-', 'l', ... included) prints nothing, uses no
  // argument, and what follows it is copied as plain text. The precision
  // changes nothing for d, x and s. With the 0 flag every space inside the
  // field of d, x or f becomes '0' (so -3 in "%05d" reads "000-3").
  // The length is the measured one (CalcFormatLength), which can exceed the
  // text for d and x with a precision and for f; the bytes between the text's
  // zero byte and that length are zeros. A width or precision taken by '*'
  // that is negative counts as absent.
  // Answers false, leaving the string as it was, when memory runs out or
  // the result would be longer than kMaxLength.
  bool Format(const char* format, ...);
  bool FormatV(const char* format, va_list args);

  // The length Format gives for a format and arguments, or -1 when it would
  // exceed kMaxLength or a value cannot be measured.
  static int CalcFormatLength(const char* format, va_list args);
  // Produces the text into target, writing at most capacity bytes including
  // the final zero byte (capacity >= 1).
  static void FormatInto(char* target, int capacity, const char* format, va_list args);

 private:
  bool IsInline() const { return m_length <= static_cast<uint32_t>(kInlineMax); }
  char* Text() const {
    return IsInline() ? const_cast<char*>(m_inline) : m_block;
  }
  // Stores n bytes; the caller has checked the source.
  bool StoreBytes(const char* bytes, int n);
  bool AppendBytes(const char* bytes, int n);
  // Takes a text of at most 3 bytes into the inline word, freeing any block.
  void TakeInline(const char* bytes, int n);

  uint32_t m_length = 0;
  union {
    char m_inline[sizeof(char*)] = {};
    char* m_block;
  };
};
