// The engine heap's budget for the page being read (see cvMemory.h for
// where the module's memory comes from). A cvPageBudget is open while the
// core reads and lays out one page: blocks then come from the heap's arenas
// only, and a page that passes them makes operator new throw std::bad_alloc.
// Where a library the core calls would lose memory to an exception (the
// HTML parser's tree, alive while the document is built from it), the throw
// is deferred: the blocks come from the heap's platform fall-back instead
// (still counted by the heap), and cv_PageBudgetCheckpoint throws once the
// library has returned.
//
// UI thread only.
#pragma once

class cvPageBudget {
 public:
  cvPageBudget();
  ~cvPageBudget();
  cvPageBudget(const cvPageBudget&) = delete;
  cvPageBudget& operator=(const cvPageBudget&) = delete;

 private:
  bool m_outer;
};

class cvPageBudgetDeferral {
 public:
  cvPageBudgetDeferral();
  ~cvPageBudgetDeferral();
  cvPageBudgetDeferral(const cvPageBudgetDeferral&) = delete;
  cvPageBudgetDeferral& operator=(const cvPageBudgetDeferral&) = delete;

 private:
  bool m_outer;
};

// Throws std::bad_alloc when the page passed the budget while the throw was
// deferred.
void cv_PageBudgetCheckpoint();

// For the module's allocator: whether a budget is open, whether a throw is
// deferred now, and that the page passed the budget.
bool cv_PageBudgetOpen();
bool cv_PageBudgetDeferred();
void cv_PageBudgetPassed();
