// The stand-in core engine's automation side: the object of class
// ENGINE_CLSID_AUTOMATION and the pages a test can give it. Pages are small
// markup texts (read by the core's page model, standins/core/cvPage.h) that
// a test gives the engine by URL; opening such a URL through
// IEngineAutomation::OpenUrl makes the page current, stores its text in the
// storage, registers its form fields with the test agent and reports the
// load through the system interface's test slots, as an engine does. A URL
// that no test gave a page for is loaded through the network component by
// the automation's own view (standins/core/cvView.h) and reported the same
// way when it arrives. The automation always walks the page shown last:
// given by a test, or loaded by any view.
//
// Two attributes are the stand-in's own: data-standin="opaque" hands the
// element out as an item without an element interface,
// data-standin="unreadable" makes its text unreadable.
//
// Form fields: every input whose type is text or password (or absent) and
// every textarea is registered for INPUT (the value is written to the
// element's "value" attribute), every select for SELECT (the option of the
// index becomes selected: the select's "value" is the option's value or
// text, "selectedindex" its index; an index outside the options fails).
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwTestIds.h"

// The load result the stand-in reports for a URL it has no page for.
constexpr int32_t CORE_LOAD_UNKNOWN_URL = MW_TEST_LOAD_UNKNOWN_ERROR;

// Answered by the automation object for CORE_IID_STANDIN_PAGES.
class ICoreStandInPages : public fwObject {
 public:
  // Adds or replaces the page of a URL. storedPath ("wps:/..." or null) is
  // where the engine stores the page's text when it loads it.
  virtual fwResult AddPage(const char* url, const char* markup, const char* storedPath) = 0;  // 6
  // Opening this URL fails with the load result code (1-38).
  virtual fwResult AddFailure(const char* url, int32_t code) = 0;  // 7
  // Forgets every page and the page shown (its fields are withdrawn).
  virtual fwResult Clear() = 0;  // 8
  // How often a walk reported an item that is not an element.
  virtual int32_t ForeignItemCount() = 0;  // 9
  // How many style sheets and pictures of the page shown last are still
  // being fetched.
  virtual int32_t PendingResources() = 0;  // 10
};
