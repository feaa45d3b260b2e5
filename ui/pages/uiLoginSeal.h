// The sealed form of saved-login passwords in the saved-login list file.
// A password is written as kLoginSealMarker followed by the base64 of a
// random 16-byte counter block, the password encrypted with AES-256 in
// counter mode and an HMAC-SHA-256 tag over the counter block and the
// ciphertext (encrypt-then-MAC). Both keys are derived from one random
// 256-bit device key kept in its own file (kLoginKeyFile, owner-only), made
// on the first seal and read once per page storage. Passwords are only held
// in the clear in memory. UI thread only.
#pragma once

#include <string>

class fwString;

constexpr const char* kLoginSealMarker = "SEALED1:";
constexpr const char* kLoginKeyFile = "pagestorage/userinfo.key";

// Replaces out's text by the sealed form of the password; an empty password
// gives the empty text. False (out empty) when no device key can be read or
// made or no random bytes can be had: the password is then not written.
bool ui_LoginSeal(const char* password, fwString* out);

// The password a PASSWORD text holds: a text without the marker (a file
// written before sealing) is the password itself; a sealed text that opens
// under the device key gives its password; one that does not (no key file,
// another key, damaged text) gives the empty text.
std::string ui_LoginOpen(const char* text);

// Drops the device key held in memory, so that the next seal or open reads
// the key file again.
void ui_LoginSeal_ForgetKey();
