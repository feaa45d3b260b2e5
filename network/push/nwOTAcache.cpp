// The OTA request spool (see nwOTAcache.h).
#include "network/push/nwOTAcache.h"

#include <cstring>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSeek.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/push/nwPushServices.h"
#include "network/push/nwPushStorage.h"

// Open has already taken the spool's own reference when it fails, so the object is deleted
// outright here; a plain Release would not be sure to end it.
nwOTAcache* nwOTAcache::Create(nwPushServices& services) {
  auto* spool = new (std::nothrow) nwOTAcache(services);
  if (!spool) return nullptr;
  if (!spool->Open()) {
    delete spool;
    return nullptr;
  }
  return spool;
}

nwOTAcache::~nwOTAcache() {
  if (m_file) {
    m_file->Close();
    m_file->Release();
  }
}

// The reference taken here is the one Close lets go of. The mode "w+b" empties an existing file
// and allows reading back. The read position starts at 4, behind the header-end word, so readers
// never get that word as part of the message.
bool nwOTAcache::Open() {
  AddRef();
  if (m_file) {
    m_file->Close();
    m_file->Release();
    m_file = nullptr;
  }
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return false;
  auto* file = static_cast<IFile*>(holder.Detach());
  if (fw_Failed(file->Open(NW_OTA_SPOOL_FILE, "w+b"))) {
    file->Release();
    return false;
  }
  m_file = file;
  m_headerEnd = 0;
  m_size = 0;
  m_readPosition = 4;
  m_contentLength = 0;
  m_complete = false;
  return true;
}

bool nwOTAcache::WriteAt(int32_t offset, const void* data, int32_t length) {
  if (length == 0) return true;
  if (!m_file || fw_Failed(m_file->Seek(MW_SEEK_START, offset))) return false;
  uint32_t count = 0;
  return fw_Succeeded(m_file->Write(data, uint32_t(length), &count)) && count == uint32_t(length);
}

// A piece is taken whole or not at all: with m_size at 102,000 a piece of 400 bytes goes to the
// framer, one of 401 returns 0. The sum is formed in 64 bits so that it cannot overflow.
int32_t nwOTAcache::Write(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  // The limit holds for the file as it will be after the write.
  if (int64_t(m_size) + length > NW_OTA_SPOOL_LIMIT) return 0;
  // The framer calls back into OnStartLine, OnHeaders and OnBody, and a Restart among these lets
  // go of the spool's own reference; this one keeps the object alive until the framer has
  // returned.
  AddRef();
  m_framer.OnData(data, length);
  Release();
  return length;
}

int32_t nwOTAcache::Read(uint8_t* buffer, int32_t size) {
  if (!m_file || !buffer || size <= 0 || m_readPosition >= m_size) return 0;
  // Reads and writes share one file position, so each read seeks to its own place first.
  if (fw_Failed(m_file->Seek(MW_SEEK_START, m_readPosition))) return 0;
  if (size > m_size - m_readPosition) size = m_size - m_readPosition;
  uint32_t count = 0;
  if (fw_Failed(m_file->Read(buffer, uint32_t(size), &count)) || count > uint32_t(size)) return 0;
  m_readPosition += int32_t(count);
  return int32_t(count);
}

// Parsed on demand from the stored text and then kept in m_contentLength; 0 there counts as not
// parsed yet.
int32_t nwOTAcache::GetContentLength() {
  if (m_contentLength || !m_headerEnd || !m_file) return m_contentLength;
  const int32_t n = m_headerEnd - 4;
  if (n <= 0) return 0;
  auto* text = static_cast<char*>(fw_Alloc(size_t(n) + 1));
  if (!text) return 0;
  uint32_t count = 0;
  if (fw_Failed(m_file->Seek(MW_SEEK_START, 4)) || fw_Failed(m_file->Read(text, uint32_t(n), &count)) ||
      count != uint32_t(n)) {
    fw_Free(text);
    return 0;
  }
  text[n] = 0;
  // The header block follows the first line.
  char* head = std::strstr(text, "\r\n");
  nwRequestInfo scratch;
  if (head) {
    nwResponseParser parser(m_services.CookieStore(), m_services.SessionHeads());
    parser.ProcessHeaders(nullptr, head + 2, &scratch);
  }
  m_contentLength = scratch.contentLength;
  fw_Free(text);
  return m_contentLength;
}

// The file is closed before it is deleted or left to the inbox. If closing or deleting fails, the
// spool keeps its reference. Release comes last because it may destroy the object.
void nwOTAcache::Close(int32_t discard) {
  if (m_file) {
    if (fw_Failed(m_file->Close())) return;
    m_file->Release();
    m_file = nullptr;
    const bool stored = m_headerEnd != 0;
    if (!discard && stored) {
      if (nwPushStorage* storage = m_services.PushStorage()) storage->PrepareSession(false);
    } else if (!nw_DeleteSpoolFile()) {
      return;
    }
  }
  Release();
}

void nwOTAcache::Restart() {
  // Close drops the spool's own reference and Open takes a new one; this reference bridges the gap
  // between them.
  AddRef();
  Close(1);
  Open();
  Release();
}

void nwOTAcache::OnStartLine(char* line) {
  if (!line || !*line) return;
  // The status matters only when a message is already stored; otherwise any first line begins one.
  // It is parsed from a cut copy, so the line written below stays intact.
  if (m_headerEnd) {
    char copy[32] = {};
    std::strncpy(copy, line, sizeof copy - 1);
    const int32_t status = nw_ParseStatusCode(copy, nullptr);
    // m_headerEnd stays set, so OnHeaders ignores the new header block and OnBody appends to the
    // stored body.
    if (status == 206) return;
    if (status == 416) {
      if (GetContentLength() == GetBodySize()) {
        m_complete = true;
      } else {
        Restart();
        m_complete = true;
      }
      return;
    }
    if (status != 200) {
      Restart();
      // Set after Restart, because Open clears it; from here OnHeaders and OnBody drop the rest of
      // this message.
      m_complete = true;
      return;
    }
    Restart();
  }
  // Holds the place of the header-end word, which stays 0 until OnHeaders has stored the block.
  const uint8_t zero[4] = {};
  m_size = 0;
  if (!WriteAt(0, zero, 4)) return;
  m_size = 4;
  const int32_t n = int32_t(std::strlen(line));
  if (WriteAt(m_size, line, n)) m_size += n;
  if (WriteAt(m_size, "\r\n", 2)) m_size += 2;
}

void nwOTAcache::OnHeaders(char* text) {
  if (m_complete || !text || m_headerEnd || m_size < 4) return;
  const int32_t n = int32_t(std::strlen(text));
  if (!WriteAt(m_size, text, n)) return;
  m_size += n;
  if (WriteAt(m_size, "\r\n", 2)) m_size += 2;
  // A first line of 15 characters ends at 4 + 15 + 2 = 21; a header text of 40 then gives 21 + 40
  // + 2 = 63, stored as the bytes 63, 0, 0, 0.
  m_headerEnd = m_size;
  const uint8_t word[4] = {uint8_t(m_headerEnd), uint8_t(m_headerEnd >> 8), uint8_t(m_headerEnd >> 16),
                           uint8_t(m_headerEnd >> 24)};
  WriteAt(0, word, 4);
}

void nwOTAcache::OnBody(const uint8_t* data, int32_t length) {
  if (m_complete || !m_headerEnd || length <= 0) return;
  if (WriteAt(m_size, data, length)) m_size += length;
}
