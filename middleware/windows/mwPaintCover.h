// The cover list of one paint cycle: the opaque rectangles (screen
// positions) of the windows met so far, walking front to back. A window
// whose paint area lies inside one of them is covered and need not paint.
// Coverage is tested against single rectangles only, never against their
// union. Nodes come from the engine heap and go back when the cycle ends.
// Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class mwPaintCoverList {
 public:
  mwPaintCoverList() = default;
  ~mwPaintCoverList() { Free(); }
  mwPaintCoverList(const mwPaintCoverList&) = delete;
  mwPaintCoverList& operator=(const mwPaintCoverList&) = delete;

  // 0 when a recorded rectangle contains `rect` (the list is unchanged);
  // otherwise recorded rectangles lying inside `rect` are dropped, an
  // opaque `rect` is recorded, and the answer is 1. An empty rectangle
  // covers nothing and is never recorded.
  int AddCover(const fwRect& rect, bool opaque);
  void Free();
  uint32_t Count() const;

 private:
  struct Node {
    int32_t left, top, right, bottom;
    Node* next;
  };
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
};
