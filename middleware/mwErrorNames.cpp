/*
 * Makes the error-name singleton on first demand; its destructor clears the shared pointer, so a
 * later GetInstance makes a new one.
 */
#include "middleware/mwErrorNames.h"

#include <new>

namespace {
mwErrorNames* g_instance = nullptr;
}

mwErrorNames::mwErrorNames() : fwNamedObject("middleware") {}

mwErrorNames::~mwErrorNames() {
  if (g_instance == this) g_instance = nullptr;
}

mwErrorNames* mwErrorNames::GetInstance() {
  if (!g_instance) g_instance = new (std::nothrow) mwErrorNames();
  return g_instance;
}

mwErrorNames* mwErrorNames::Instance() { return g_instance; }
