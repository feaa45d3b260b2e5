// The page budget's state (see cvPageBudget.h).
#include "standins/core/cvPageBudget.h"

#include <new>

namespace {
bool g_open = false;
bool g_deferred = false;
// Stays set until the outermost budget ends, so later checkpoints outside a deferral throw again.
bool g_passed = false;
}  // namespace

// A nested budget finds g_open already set, so it neither clears an earlier pass nor closes the
// outer budget.
cvPageBudget::cvPageBudget() : m_outer(!g_open) {
  if (m_outer) g_passed = false;
  g_open = true;
}
cvPageBudget::~cvPageBudget() {
  if (m_outer) g_open = g_passed = false;
}

cvPageBudgetDeferral::cvPageBudgetDeferral() : m_outer(!g_deferred) { g_deferred = true; }
cvPageBudgetDeferral::~cvPageBudgetDeferral() {
  if (m_outer) g_deferred = false;
}

void cv_PageBudgetCheckpoint() {
  // Within a deferral's scope this does nothing, even after a pass.
  if (g_open && g_passed && !g_deferred) throw std::bad_alloc();
}

bool cv_PageBudgetOpen() { return g_open; }
bool cv_PageBudgetDeferred() { return g_deferred; }
void cv_PageBudgetPassed() { g_passed = true; }
