// The settings a request's head is written from (see nwRequestSettings.h).
#include "network/http/wire/nwRequestSettings.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwResult.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/text/nwTextUtil.h"

namespace {

// Each value is read into a buffer of 1025 bytes with 1024 handed to the
// store (the Referer's into 1024 bytes with 1024 handed).
constexpr uint32_t kValueBufferSize = 1025;
constexpr uint32_t kRefererBufferSize = 1024;

// Appends prefix, value and a line end; false without memory.
bool AddLine(fwString* lines, const char* prefix, const char* value) {
  // A failed append can leave part of a line behind. The callers then do not set their bit in
  // m_read, so the text is emptied and composed anew on the next request for it.
  return lines->Append(prefix) && lines->Append(value) && lines->Append("\r\n");
}

}  // namespace

bool nw_ReadSettingText(const char* section, const char* key, char* buffer, uint32_t size,
                        mwSettingsEntry** entryOut) {
  if (entryOut) *entryOut = nullptr;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store) return false;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(section, key, &entry)) || !entry) return false;
  // The entry is handed out before the read, so that a caller whose read fails still has the place
  // to write a default to.
  if (entryOut) *entryOut = entry;
  uint32_t n = size;
  return fw_Succeeded(store->Read(entry, CFG_TYPE_STRING, buffer, &n));
}

void nw_WriteSettingDefault(mwSettingsEntry* entry, const char* value) {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  // The length passed leaves out the zero byte: "ko" is written with length 2.
  if (store && entry) store->Write(entry, CFG_TYPE_STRING, value, uint32_t(std::strlen(value)));
}

bool nwRequestSettings::Held(uint8_t part) {
  const uint32_t now = mwSettingsStore::ChangeCount();
  // One change of the store drops all six parts at once. With m_read at 5 (Accept and Referrer)
  // and a new change count, m_read becomes 0 and each part is read again when next asked for. The
  // count is noted before the reading, so a write made during the reading that moves the count is
  // noticed by the next call.
  if (now != m_seen) {
    m_seen = now;
    m_read = 0;
  }
  return (m_read & part) != 0;
}

const fwString* nwRequestSettings::AcceptLine() {
  // After a failed read the bit stays unset, so the next call tries again. The pointer returned is
  // to the member itself, whose text is replaced when it is read again.
  if (!Held(kAccept) && !ReadAccept()) return nullptr;
  return &m_accept;
}

const fwString* nwRequestSettings::OtherAcceptLines() {
  if (!Held(kOthers) && !ReadOthers()) return nullptr;
  return &m_others;
}

bool nwRequestSettings::ReadFlag(const char* key) {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store) return false;
  mwSettingsEntry* entry = nullptr;
  uint8_t value = 0;
  uint32_t size = sizeof value;
  // A missing key, a failed read and a stored 0 all give false; the caller cannot tell them apart.
  return fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) && entry &&
         fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size)) && value;
}

bool nwRequestSettings::SupportsReferrer() {
  if (Held(kReferrer)) return m_supportReferrer;
  m_supportReferrer = ReadFlag("SUPPORT_REFERRER");
  // The bit is set for a false result too, so a missing key is not looked up again until the store
  // changes.
  m_read |= kReferrer;
  return m_supportReferrer;
}

bool nwRequestSettings::PassesInterim() {
  if (Held(kInterim)) return m_passInterim;
  m_passInterim = ReadFlag("TROVIK_101_RESPONSE");
  m_read |= kInterim;
  return m_passInterim;
}

const fwString& nwRequestSettings::CustomReferer() {
  if (Held(kCustom)) return m_customReferer;
  char custom[kRefererBufferSize] = {};
  // Emptied first, so that a missing or empty setting does not leave the earlier text in place.
  m_customReferer.Empty();
  // A text that cannot be held counts as none, and is read again next time.
  if (!nw_ReadSettingText(NW_SETTINGS_HTTP_SETTING, "CUSTOM_REFERER", custom, sizeof custom) || !custom[0] ||
      m_customReferer.Assign(custom))
    m_read |= kCustom;
  return m_customReferer;
}

const nwRetrySettings& nwRequestSettings::Retries() {
  if (Held(kRetries)) return m_retries;
  // Back to 2, 2 and 3 before reading: the present members serve as the fallbacks below, and
  // values from an earlier read must not pass for defaults.
  m_retries = nwRetrySettings();
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store) return m_retries;  // read again next time
  // An integer of "HTTP_SETTING"; a missing or unreadable one is written
  // back with its default (which moves the change count on: the next
  // session reads the value written).
  auto readOrWrite = [store](const char* key, int32_t fallback) {
    mwSettingsEntry* entry = nullptr;
    // Without an entry there is nothing to write to, so the default is returned and no write is
    // made.
    if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
    int32_t value = 0;
    uint32_t size = sizeof value;
    if (fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) return value;
    store->Write(entry, CFG_TYPE_INT, &fallback, sizeof fallback);
    return fallback;
  };
  m_retries.retries = readOrWrite("RETRY", m_retries.retries);
  m_retries.uploadRetries = readOrWrite("FILE_UPLOAD_RETRY", m_retries.uploadRetries);
  // "AUTH_RETRY" lives in "HTTP" and is never written.
  mwSettingsEntry* entry = nullptr;
  if (fw_Succeeded(store->Find(NW_SETTINGS_HTTP, "AUTH_RETRY", &entry)) && entry) {
    int32_t value = 0;
    uint32_t size = sizeof value;
    // Only the low byte is kept, as a signed number: 259 (0x103) gives 3, and 255 gives -1.
    if (fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) m_retries.authRetries = int8_t(uint8_t(value & 0xFF));
  }
  m_read |= kRetries;
  return m_retries;
}

bool nwRequestSettings::ReadAccept() {
  auto* value = static_cast<char*>(fw_Alloc(kValueBufferSize));
  if (!value) return false;
  value[0] = 0;
  m_accept.Empty();
  mwSettingsEntry* entry = nullptr;
  bool ok;
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "ACCEPT", value, kValueBufferSize - 1, &entry)) {
    // An ACCEPT that reads as an empty text still counts as read: the line then has no value, and
    // the default is not used.
    ok = AddLine(&m_accept, "Accept: ", value);
  } else {
    ok = AddLine(&m_accept, "Accept: ", NW_DEFAULT_ACCEPT);
    // When this write moves the change count, the bit set below lasts only until the next Held
    // call, and the line is composed once more from the store.
    nw_WriteSettingDefault(entry, NW_DEFAULT_ACCEPT);
  }
  fw_Free(value);
  if (!ok) return false;
  m_read |= kAccept;
  return true;
}

bool nwRequestSettings::ReadOthers() {
  auto* value = static_cast<char*>(fw_Alloc(kValueBufferSize));
  if (!value) return false;
  const uint32_t size = kValueBufferSize - 1;
  fwString& lines = m_others;
  lines.Empty();
  // Once a line fails, the later ones are no longer appended, but the remaining settings are still
  // read and the language default is still written.
  bool ok = true;
  mwSettingsEntry* entry = nullptr;

  // The buffer serves every key in turn; it is emptied before each read so that the previous key's
  // text cannot show through.
  value[0] = 0;
  // This key has no default: when it cannot be read, the line is left out and nothing is written
  // to the store.
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "ACCEPT_CHARSET", value, size))
    ok = ok && AddLine(&lines, "Accept-Charset: ", value);

  value[0] = 0;
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "ACCEPT_LANGUAGE", value, size, &entry)) {
    ok = ok && AddLine(&lines, "Accept-Language: ", value);
  } else {
    ok = ok && AddLine(&lines, "Accept-Language: ", NW_DEFAULT_ACCEPT_LANGUAGE);
    nw_WriteSettingDefault(entry, NW_DEFAULT_ACCEPT_LANGUAGE);
  }

  value[0] = 0;
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "ACCEPT_ENCODING", value, size)) {
    // Lowered in place in the buffer, so "GZIP" is sent as "gzip" while the stored setting keeps
    // its case.
    nw_StrToLower(value);
    ok = ok && AddLine(&lines, "Accept-Encoding: ", value);
  }

  value[0] = 0;
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "WAP_PROFILE", value, size) && value[0])
    ok = ok && AddLine(&lines, "x-wap-profile: ", value);

  value[0] = 0;
  // The setting holds a whole header line, name included, hence the empty prefix: "X-Test: 1" only
  // gains its line end. An empty value is skipped, because a bare line end would end the request
  // head early.
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "CUSTOM_HEADER", value, size) && value[0])
    ok = ok && AddLine(&lines, "", value);

  value[0] = 0;
  if (nw_ReadSettingText(NW_SETTINGS_HTTP_HEADER, "USER_IP", value, size) && value[0])
    ok = ok && AddLine(&lines, "USERIP: ", value);
  fw_Free(value);
  if (!ok) return false;
  // Reached only with every line whole. After a failure m_others may hold part of the group, but
  // OtherAcceptLines then returns null instead of that text.
  m_read |= kOthers;
  return true;
}
