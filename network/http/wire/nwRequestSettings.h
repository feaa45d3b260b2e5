// The settings every request's head is written from, the retry counts
// every HTTP session starts with ("HTTP_SETTING" RETRY, FILE_UPLOAD_RETRY,
// "HTTP" AUTH_RETRY) and the flag every response's head is judged with
// ("HTTP_SETTING" TROVIK_101_RESPONSE): the Accept group's
// lines ("HTTP_HEADER" ACCEPT, ACCEPT_CHARSET, ACCEPT_LANGUAGE,
// ACCEPT_ENCODING, WAP_PROFILE, CUSTOM_HEADER, USER_IP) and the Referer
// settings ("HTTP_SETTING" SUPPORT_REFERRER, CUSTOM_REFERER). They are read
// from the settings store once and kept, composed as the lines the request
// writer appends, until the store reports a change (its change count), so a
// changed setting reaches the very next request. Reading writes the
// defaults of ACCEPT and ACCEPT_LANGUAGE back into the store when they are
// missing, as each request's reading did.
//
// One record lives in the network settings record (nwNetworkSettings) and
// owns its texts (engine heap); the request writer reads it. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwString.h"

class mwSettingsEntry;

// What ACCEPT and ACCEPT_LANGUAGE hold when the store has no value.
constexpr const char* NW_DEFAULT_ACCEPT = "application/x-nqr-lbs, */*";
constexpr const char* NW_DEFAULT_ACCEPT_LANGUAGE = "ko";

// A text setting read into the buffer (size: the capacity handed to the
// store, the copy holding at most size - 1 characters); false when the store,
// the key or the read fails. `entryOut` receives the entry when one was found.
bool nw_ReadSettingText(const char* section, const char* key, char* buffer, uint32_t size,
                        mwSettingsEntry** entryOut = nullptr);
// Writes a default text into the entry (nothing without one).
void nw_WriteSettingDefault(mwSettingsEntry* entry, const char* value);

// The retry counts an HTTP session starts with.
struct nwRetrySettings {
  int32_t retries = 2;        // RETRY
  int32_t uploadRetries = 2;  // FILE_UPLOAD_RETRY
  int8_t authRetries = 3;     // the low byte of AUTH_RETRY
};

class nwRequestSettings {
 public:
  nwRequestSettings() = default;
  nwRequestSettings(const nwRequestSettings&) = delete;
  nwRequestSettings& operator=(const nwRequestSettings&) = delete;

  // Each read on first need after a change of the store, in the order a request reads
  // them (a key is found, and so made in the store, only when a request
  // would have read it). Null when the text could not be held: the writer
  // then skips the Accept group, as when its read buffer cannot be had.
  // "Accept: " and ACCEPT's value or its default, with its line end.
  const fwString* AcceptLine();
  // The group's other lines, from Accept-Charset to USERIP, each with its
  // line end (Accept-Language is always there).
  const fwString* OtherAcceptLines();
  // SUPPORT_REFERRER read as a true flag.
  bool SupportsReferrer();
  // CUSTOM_REFERER as read (at most 1023 characters), empty when missing.
  const fwString& CustomReferer();
  // RETRY and FILE_UPLOAD_RETRY, each written back with its default when it
  // is missing or unreadable, and AUTH_RETRY, never written (its default
  // stands when it cannot be read). Without a store, the defaults.
  const nwRetrySettings& Retries();
  // TROVIK_101_RESPONSE read as a true flag (a 101 answer is passed on as
  // an interim one).
  bool PassesInterim();

 private:
  enum : uint8_t { kAccept = 1, kOthers = 2, kReferrer = 4, kCustom = 8, kRetries = 16, kInterim = 32 };
  // An "HTTP_SETTING" flag: true only when found, read and set.
  static bool ReadFlag(const char* key);
  // Forgets what was read when the store changed since; true when `part`
  // is still held.
  bool Held(uint8_t part);
  bool ReadAccept();
  bool ReadOthers();

  fwString m_accept;
  fwString m_others;
  fwString m_customReferer;
  nwRetrySettings m_retries;
  bool m_supportReferrer = false;
  bool m_passInterim = false;
  uint8_t m_read = 0;   // which of the six are read and whole
  uint32_t m_seen = 0;  // the store's change count they were read at
};
