// The automation objects of the stand-in core engine (class block
// ENGINE_CLASS_BLOCK), the page they show, and what they reach of the
// running library.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/engine/fwEngineTables.h"
#include "standins/core/cvPage.h"

class ISystem;

// Where the text of a page loaded by a view is stored for the test agent.
constexpr const char* CORE_SHOWN_PAGE_PATH = "wps://temp/corepage.htm";

// Creates the object of a class id of the automation block (only the
// automation object exists); the out word is null for other ids.
fwResult cv_CreateAutomationObject(fwClassId id, IBase** out);

// Makes a page that a view loaded the one the automation walks, and reports
// its load to the test agent: as a new page, or with a failure code (1-38)
// when the page is the error page of a failed load.
void cv_ShowPage(const cvPagePtr& page, int32_t failure);
// The serial numbers of elements, shared by every page of the module.
uintptr_t& cv_Serials();
// An element of a page as the document model hands it out (its element,
// node, geometry, editable and field interfaces), one reference.
fwResult cv_NewElement(const cvPagePtr& page, size_t index, fwComponent* owner, IBase** out);
// A document object (the automation interface) over a page, one reference.
fwResult cv_NewDocument(const cvPagePtr& page, fwComponent* owner, IEngineDocument** out);

// The shared block of the library that loaded this module, as its last call
// of the entry handed it; null before.
void cv_SetSharedBlock(void* block);
// The library's component manager and system interface, looked up anew each
// time in the shared block (the module may outlive a run of the library);
// null when there is none.
fwComponentEntries* cv_Manager();
// The library's shared context (the starter's), or null before the entry.
const fwSharedContext* cv_SharedContext();
ISystem* cv_System();
// A run of the library ends: the automation's view and pages, and the fields
// registered for the page shown, are forgotten without calling into the
// library (their memory goes back to the run's heap while it is there).
void cv_EndRun();
// The component object of this module (set by its entry).
void cv_SetComponent(fwComponent* component);
fwComponent* cv_Component();
