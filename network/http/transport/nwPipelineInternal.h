// What the pipeline's units share (the pipeline, its reading side and the
// pipelined sessions): event and flag words, and the holder that keeps a
// pipeline alive through a call. UI thread.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"
#include "network/http/transport/nwPipeline.h"

namespace nw_pipeline {

constexpr uint32_t kWantWrite = 0x2E;
constexpr uint32_t kWantRead = 0x26;
constexpr uint32_t kRawEvents = 0x40;
constexpr uint32_t kCloseBit = 0x2;
constexpr uint32_t kWriteBit = 0x8;
constexpr uint32_t kDropAll = 0x200000;
constexpr uint32_t kMaxActive = 5;
constexpr int32_t kDefaultRetries = 2;

inline bool IsPending(fwResult r) { return fw_Failed(r) && (r & 0x60400u) == 0x60400u; }

}  // namespace nw_pipeline

// Holds the pipeline for the duration of a call: a delete asked meanwhile
// is carried out when the outermost call returns (nothing may touch the
// pipeline after the holder of an outermost call goes).
struct nwPipeline::Hold {
  explicit Hold(nwPipeline* p) : pipeline(p) { ++pipeline->m_depth; }
  ~Hold() {
    if (--pipeline->m_depth == 0 && pipeline->m_deletePending && !pipeline->m_sweeping) delete pipeline;
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  nwPipeline* pipeline;
};
