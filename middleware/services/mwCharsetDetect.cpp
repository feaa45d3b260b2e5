/*
 * Recognises the charset of a byte text by running it through table-driven state machines. Class
 * and state tables, packed at compile time, are joined in one model per charset; a machine turns a
 * byte into its class and looks up the next state in its model. The UTF-8 prober steps one machine
 * over the high bytes and derives a confidence from the number of complete characters. The escape
 * prober runs four machines side by side and drops those that fail until one finds its sequence.
 * The UTF-8 prober carries its state from call to call until Reset; the escape prober starts anew
 * on each call.
 */
#include "middleware/services/mwCharsetDetect.h"

#include <array>
#include <cstring>

#include "framework/fwMemory.h"

namespace {

// ------------------------------------------------------------ table building
// The tables are written as plain values and packed into nibbles at compile
// time, so a machine step costs two shifts and masks per lookup.

struct ClassRange {
  uint8_t first;
  uint8_t last;
  uint8_t cls;
};

// Value i lands in word i / 8 at bit 4 * (i % 8), the layout mwPackedTable::Entry reads: value 10
// sits in word 1 at bits 8 to 11. Values must stay below 16, since only four bits are kept.
template <size_t N>
constexpr std::array<uint32_t, (N + 7) / 8> Pack(const std::array<uint8_t, N>& values) {
  std::array<uint32_t, (N + 7) / 8> words{};
  for (size_t i = 0; i < N; ++i) words[i >> 3] |= uint32_t(values[i] & 15u) << ((i & 7) << 2);
  return words;
}

template <size_t R>
constexpr std::array<uint32_t, 32> PackClasses(const ClassRange (&ranges)[R]) {
  std::array<uint8_t, 256> classes{};
  for (const ClassRange& r : ranges) {
    // The counter is wider than a byte because a range may end at 0xFF, a limit a uint8_t could
    // never pass. Bytes that no range names keep class 0.
    for (unsigned b = r.first; b <= r.last; ++b) classes[b] = r.cls;
  }
  return Pack(classes);
}

// Rows 1 (error) and 2 (found) are all 1 and all 2; the other rows are given.
template <size_t S, size_t C>
constexpr std::array<uint32_t, (S * C + 7) / 8> PackStates(const uint8_t (&rows)[S][C]) {
  std::array<uint8_t, S * C> flat{};
  for (size_t s = 0; s < S; ++s) {
    for (size_t c = 0; c < C; ++c) {
      uint8_t v = rows[s][c];
      // Both states are final: whatever bytes follow, the machine stays there until Reset.
      if (s == MW_STATE_ERROR) v = MW_STATE_ERROR;
      if (s == MW_STATE_FOUND) v = MW_STATE_FOUND;
      flat[s * C + c] = v;
    }
  }
  return Pack(flat);
}

// These constants must agree with the nibble layout that Pack produces.
constexpr mwPackedTable Table(const uint32_t* data) { return mwPackedTable{3, 7, 2, 15, data}; }

// ------------------------------------------------------------------- UTF-8

// Only high bytes reach this machine, so every byte below 0x80 shares class 0
// with the bytes that never appear in UTF-8 (C0, C1, FE, FF). That leaves a
// class of its own for 0x90-0x9F: after F0 the second byte must be 0x90-0xBF,
// while 0x88-0x8F there would start an over-long form the decoder refuses.
constexpr ClassRange kUtf8Classes[] = {
    {0x80, 0x83, 1}, {0x84, 0x87, 2}, {0x88, 0x8F, 3}, {0x90, 0x9F, 4}, {0xA0, 0xBF, 5},
    {0xC2, 0xDF, 6}, {0xE0, 0xE0, 7}, {0xE1, 0xEC, 8}, {0xEE, 0xEF, 8}, {0xED, 0xED, 9},
    {0xF0, 0xF0, 10}, {0xF1, 0xF7, 11}, {0xF8, 0xF8, 12}, {0xF9, 0xFB, 13}, {0xFC, 0xFC, 14},
    {0xFD, 0xFD, 15},
};
// Rows are states, columns are byte classes. States 12, 9, 7 and 5 wait for one, two, three and
// four more continuation bytes. E4 B8 AD has classes 8, 5, 5 and goes 0 -> 9 -> 12 -> 0. No entry
// is 2, so this machine never reports a find by itself; the prober has to decide.
constexpr uint8_t kUtf8States[13][16] = {
    {1, 1, 1, 1, 1, 1, 12, 10, 9, 11, 8, 7, 6, 5, 4, 3},
    {},
    {},
    {1, 5, 5, 5, 5, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after FD: 80-BF
    {1, 1, 5, 5, 5, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after FC: 84-BF
    {1, 7, 7, 7, 7, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 7, 7, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after F8: 88-BF
    {1, 9, 9, 9, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 9, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after F0: 90-BF
    {1, 12, 12, 12, 12, 12, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 12, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after E0: A0-BF
    {1, 12, 12, 12, 12, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // after ED: 80-9F
    {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};
// Indexed by the class of the lead byte; the continuation classes 1 to 5 have length 0.
constexpr uint32_t kUtf8Lengths[16] = {0, 0, 0, 0, 0, 0, 2, 3, 3, 3, 4, 4, 5, 5, 6, 6};
constexpr auto kUtf8ClassData = PackClasses(kUtf8Classes);
constexpr auto kUtf8StateData = PackStates(kUtf8States);

// ---------------------------------------------------------------------- HZ

constexpr ClassRange kHzClasses[] = {
    {0x00, 0x00, 1}, {0x1B, 0x1B, 1}, {0x80, 0xFF, 1}, {0x7E, 0x7E, 2}, {0x7B, 0x7B, 4}, {0x7D, 0x7D, 5},
};
// A find needs both the opening "~{" and the closing "~}". States 4 and 5 alternate over the two
// bytes of a pair, and a "~" counts as the start of the closing mark only in state 4. "~{VP~}"
// goes 3, 4, 5, 4, 6, 2.
constexpr uint8_t kHzStates[7][6] = {
    {0, 1, 3, 0, 0, 0}, {}, {}, {1, 1, 0, 0, 4, 1}, {5, 1, 6, 1, 5, 5}, {4, 1, 4, 1, 4, 4}, {4, 1, 4, 1, 4, 2},
};
constexpr uint32_t kHzLengths[6] = {0, 0, 0, 0, 0, 0};
constexpr auto kHzClassData = PackClasses(kHzClasses);
constexpr auto kHzStateData = PackStates(kHzStates);

// ---------------------------------------------------- second escape form

constexpr ClassRange kForm2Classes[] = {
    {0x00, 0x00, 2}, {0x80, 0xFF, 2}, {0x1B, 0x1B, 1}, {0x29, 0x29, 3}, {0x43, 0x43, 4},
};
constexpr uint8_t kForm2States[7][9] = {
    {0, 3, 1, 0, 0, 0, 0, 0, 0}, {}, {},
    {1, 1, 1, 4, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 5, 6, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 2, 1},
};
constexpr uint32_t kForm2Lengths[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr auto kForm2ClassData = PackClasses(kForm2Classes);
constexpr auto kForm2StateData = PackStates(kForm2States);

// ------------------------------------------------------------- ISO-2022-JP

constexpr ClassRange kJpClasses[] = {
    {0x00, 0x00, 2}, {0x0E, 0x0F, 2}, {0x80, 0xFF, 2}, {0x1B, 0x1B, 1}, {0x28, 0x28, 3},
    {0x42, 0x42, 4}, {0x4A, 0x4A, 5}, {0x40, 0x40, 6}, {0x24, 0x24, 7}, {0x44, 0x44, 8},
    {0x49, 0x49, 9},
};
// ESC leads to 3, then "$" to 4 or "(" to 5, and the next byte usually settles it: ESC $ B goes 3,
// 4, 2. ESC $ ( needs a further "D" through state 6.
constexpr uint8_t kJpStates[7][10] = {
    {0, 3, 1, 0, 0, 0, 0, 0, 0, 0}, {}, {},
    {1, 1, 1, 5, 1, 1, 1, 4, 1, 1}, {1, 1, 1, 6, 2, 1, 2, 1, 1, 1},
    {1, 1, 1, 1, 2, 2, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1},
};
constexpr uint32_t kJpLengths[10] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
constexpr auto kJpClassData = PackClasses(kJpClasses);
constexpr auto kJpStateData = PackStates(kJpStates);

// ------------------------------------------------------------- ISO-2022-KR

constexpr ClassRange kKrClasses[] = {
    {0x00, 0x00, 2}, {0x80, 0xFF, 2}, {0x1B, 0x1B, 1}, {0x24, 0x24, 3}, {0x29, 0x29, 4}, {0x43, 0x43, 5},
};
// Just one sequence is accepted: ESC $ ) C goes 3, 4, 5, 2. The Japanese machine shares the first
// two steps but fails on the ")".
constexpr uint8_t kKrStates[6][6] = {
    {0, 3, 1, 0, 0, 0}, {}, {}, {1, 1, 1, 4, 1, 1}, {1, 1, 1, 1, 5, 1}, {1, 1, 1, 1, 1, 2},
};
constexpr uint32_t kKrLengths[6] = {0, 0, 0, 0, 0, 0};
constexpr auto kKrClassData = PackClasses(kKrClasses);
constexpr auto kKrStateData = PackStates(kKrStates);

// In each model the class count must equal the column count of its state table, because NextState
// uses it as the row width.
const mwStateModel kUtf8Model{Table(kUtf8ClassData.data()), 16, Table(kUtf8StateData.data()), kUtf8Lengths,
                              CHARSET_UTF_8};
const mwStateModel kHzModel{Table(kHzClassData.data()), 6, Table(kHzStateData.data()), kHzLengths,
                            CHARSET_HZ_GB_2312};
const mwStateModel kForm2Model{Table(kForm2ClassData.data()), 9, Table(kForm2StateData.data()), kForm2Lengths,
                               CHARSET_ESCAPE_FORM2};
const mwStateModel kJpModel{Table(kJpClassData.data()), 10, Table(kJpStateData.data()), kJpLengths,
                            CHARSET_ISO_2022_JP};
const mwStateModel kKrModel{Table(kKrClassData.data()), 6, Table(kKrStateData.data()), kKrLengths,
                            CHARSET_ISO_2022_KR};

}  // namespace

const mwStateModel& mw_Utf8Model() { return kUtf8Model; }
const mwStateModel& mw_HzModel() { return kHzModel; }

// ---------------------------------------------------------------- machine

uint32_t mwCodingStateMachine::NextState(uint8_t byte) {
  uint32_t cls = m_model->classTable.Entry(byte);
  // The length is taken from the lead byte only and then kept, so it can still be read after the
  // last byte has brought the state back to 0.
  if (m_state == MW_STATE_START) {
    m_bytePosition = 0;
    m_charLength = m_model->charLengths[cls];
  }
  // State 10 with class 5 reads entry 10 * 16 + 5 = 165 of the UTF-8 table, which is 12.
  m_state = m_model->stateTable.Entry(m_state * m_model->classCount + cls);
  ++m_bytePosition;
  return m_state;
}

int mw_FilterHighBytes(const char* text, int32_t length, char** copy, int32_t* copyLength) {
  // The outputs are cleared before any check, so a failed call leaves null and 0. A length of 0 is
  // no failure: it yields an empty, terminated copy.
  if (copy) *copy = nullptr;
  if (copyLength) *copyLength = 0;
  if (!copy || length < 0) return 0;
  char* out = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (!out) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (static_cast<uint8_t>(text[i]) >= 0x80) out[n++] = text[i];
  }
  out[n] = 0;
  *copy = out;
  if (copyLength) *copyLength = n;
  return 1;
}

// ------------------------------------------------------------ UTF-8 prober

mwUtf8Prober::mwUtf8Prober() : m_machine(&kUtf8Model) {}

void mwUtf8Prober::Reset() {
  m_machine.Reset();
  m_verdict = MW_PROBE_DETECTING;
  m_multiByteCount = 0;
}

// The verdict and machine state are not reset here, so a sequence may continue in the next call,
// and an unrelated text needs Reset first. A sequence cut off at the end is no error. A text
// without high bytes counts as found in probe mode.
uint32_t mwUtf8Prober::HandleData(const char* text, int32_t length, bool probeMode) {
  char* copy = nullptr;
  int32_t n = 0;
  if (!text || !mw_FilterHighBytes(text, length, &copy, &n)) return m_verdict;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t state = m_machine.NextState(static_cast<uint8_t>(copy[i]));
    if (state == MW_STATE_ERROR) {
      m_verdict = MW_PROBE_NOT_ME;
      break;
    }
    if (state == MW_STATE_FOUND) {
      m_verdict = MW_PROBE_FOUND;
      break;
    }
    // The machine returns to the start only on the last byte of a sequence, so this counts whole
    // characters.
    if (state == MW_STATE_START && m_machine.CharLength() >= 2) ++m_multiByteCount;
  }
  if (m_verdict == MW_PROBE_DETECTING) {
    if (probeMode || GetConfidence() > 0.9f) m_verdict = MW_PROBE_FOUND;
  }
  fw_Free(copy);
  return m_verdict;
}

// Each character multiplies the remaining doubt by 0.3: none gives 0.01, one 0.703, two 0.9109.
// Two characters are thus the fewest that pass the 0.9 limit in HandleData.
float mwUtf8Prober::GetConfidence() const {
  if (m_multiByteCount >= 6) return 0.99f;
  float unlike = 0.99f;
  for (uint32_t i = 0; i < m_multiByteCount; ++i) unlike *= 0.3f;
  return 1.0f - unlike;
}

// ----------------------------------------------------------- escape prober

mwEscapeProber::mwEscapeProber()
    : m_store{mwCodingStateMachine(&kHzModel), mwCodingStateMachine(&kForm2Model),
              mwCodingStateMachine(&kJpModel), mwCodingStateMachine(&kKrModel)},
      m_machines{} {
  Reset();
}

void mwEscapeProber::Reset() {
  for (int i = 0; i < kMachines; ++i) {
    m_store[i].Reset();
    m_machines[i] = &m_store[i];
  }
  m_active = kMachines;
  m_verdict = MW_PROBE_DETECTING;
  m_detected = 0;
}

// A 0 byte or a byte of 0x80 and above is an error in every state of all four machines, so the
// first one ends the search with MW_PROBE_NOT_ME unless a find came before it.
uint32_t mwEscapeProber::HandleData(const char* text, int32_t length) {
  Reset();
  if (!text || length <= 0) return m_verdict;
  for (int32_t i = 0; i < length && m_verdict == MW_PROBE_DETECTING; ++i) {
    uint8_t byte = static_cast<uint8_t>(text[i]);
    // Runs downwards so that the removal below is sound: the machine moved into slot j comes from
    // a higher slot and has already taken this byte. If slot 1 of four fails, slot 3 moves there
    // and is neither skipped nor stepped twice.
    for (int j = m_active - 1; j >= 0; --j) {
      uint32_t state = m_machines[j]->NextState(byte);
      if (state == MW_STATE_ERROR) {
        --m_active;
        if (m_active == 0) {
          m_verdict = MW_PROBE_NOT_ME;
          return m_verdict;
        }
        // Only pointers are swapped; the failed machine stays in the array beyond the active ones.
        if (j != m_active) {
          mwCodingStateMachine* t = m_machines[j];
          m_machines[j] = m_machines[m_active];
          m_machines[m_active] = t;
        }
      } else if (state == MW_STATE_FOUND) {
        m_verdict = MW_PROBE_FOUND;
        m_detected = m_machines[j]->Model()->charset;
        return m_verdict;
      }
    }
  }
  // The text ended with at least one machine still undecided, as plain ASCII without escapes does;
  // the verdict is still MW_PROBE_DETECTING.
  return m_verdict;
}
