// Charset detection: table-driven coding state machines, a UTF-8 prober and
// an escape-sequence prober for HZ and the ISO-2022 forms. The charset
// converter owns one prober of each kind and creates them on first use.
#pragma once

#include <cstdint>

#include "middleware/services/mwCharset.h"

// 4-bit values packed eight to a 32-bit word, lowest nibble first.
struct mwPackedTable {
  uint32_t indexShift;  // 3
  uint32_t shiftMask;   // 7
  uint32_t bitShift;    // 2
  uint32_t unitMask;    // 15
  const uint32_t* data;

  uint32_t Entry(uint32_t i) const {
    return (data[i >> indexShift] >> ((i & shiftMask) << bitShift)) & unitMask;
  }
};

// A machine's tables: byte classes (256 entries), the state table (entry
// state * classCount + class) and the character length of each class.
struct mwStateModel {
  mwPackedTable classTable;
  uint32_t classCount;
  mwPackedTable stateTable;
  const uint32_t* charLengths;
  mwCharsetId charset;  // what the machine reports when it recognises a text
};

// Machine states; other values are intermediate.
constexpr uint32_t MW_STATE_START = 0;
constexpr uint32_t MW_STATE_ERROR = 1;
constexpr uint32_t MW_STATE_FOUND = 2;

// Prober verdicts.
constexpr uint32_t MW_PROBE_DETECTING = 0;
constexpr uint32_t MW_PROBE_FOUND = 1;
constexpr uint32_t MW_PROBE_NOT_ME = 2;

// The UTF-8 model and the first model of the escape prober.
const mwStateModel& mw_Utf8Model();
const mwStateModel& mw_HzModel();

class mwCodingStateMachine {
 public:
  explicit mwCodingStateMachine(const mwStateModel* model) : m_model(model) {}
  virtual ~mwCodingStateMachine() = default;

  // One step; returns the new state.
  uint32_t NextState(uint8_t byte);
  void Reset() { m_state = MW_STATE_START; }
  uint32_t State() const { return m_state; }
  uint32_t CharLength() const { return m_charLength; }
  uint32_t BytePosition() const { return m_bytePosition; }
  const mwStateModel* Model() const { return m_model; }

 private:
  uint32_t m_state = MW_STATE_START;
  uint32_t m_charLength = 0;
  uint32_t m_bytePosition = 0;
  const mwStateModel* m_model;
};

// Copies the bytes 0x80 and above of the text into a new engine-heap block
// of length + 1 bytes (freed by the caller with fw_Free); 1, or 0 when the
// copy cannot be allocated (out copy null).
int mw_FilterHighBytes(const char* text, int32_t length, char** copy, int32_t* copyLength);

class mwUtf8Prober {
 public:
  mwUtf8Prober();
  virtual ~mwUtf8Prober() = default;

  void Reset();
  // Runs the machine over the high bytes of the text; in probe mode a text
  // that never broke a sequence counts as found, otherwise the confidence
  // must be above 0.9. Returns the verdict.
  uint32_t HandleData(const char* text, int32_t length, bool probeMode);
  float GetConfidence() const;

 private:
  mwCodingStateMachine m_machine;
  uint32_t m_verdict = MW_PROBE_DETECTING;
  uint32_t m_multiByteCount = 0;
};

class mwEscapeProber {
 public:
  static constexpr int kMachines = 4;

  mwEscapeProber();
  virtual ~mwEscapeProber() = default;

  // All machines back to the start, in their first order, all active.
  void Reset();
  // Resets, then feeds the bytes to the active machines until one
  // recognises its escape sequence or all have failed. Returns the verdict.
  uint32_t HandleData(const char* text, int32_t length);
  mwCharsetId DetectedCharset() const { return m_detected; }

 private:
  mwCodingStateMachine m_store[kMachines];
  mwCodingStateMachine* m_machines[kMachines];
  uint32_t m_verdict = MW_PROBE_DETECTING;
  int m_active = kMachines;
  mwCharsetId m_detected = 0;
};
