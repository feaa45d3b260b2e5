// The stand-in core's objects of class block CORE_CLASS_BLOCK: the view with
// its main frame, history and settings, load requests, meta lists, pages
// and load errors (framework/engine/cvEngine.h), and the loads that bring
// documents through the network component's sessions, from files under the
// device root, or as "about:blank". Runs on the UI thread; the network's
// callbacks arrive there too.
#pragma once

#include <cstdint>

#include <cstddef>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"

struct cvPage;

// Creates the object of a class id of block CORE_CLASS_BLOCK (view, request,
// meta list); FW_CM_E_INVALID_HANDLE and a null out word for other ids.
fwResult cv_CreateCoreObject(fwClassId id, IBase** out);

// Loads a URL in the automation's own view (made on first use), as the test
// agent's UOPEN asks for a page that no test registered; false when the view
// cannot be made.
bool cv_AgentLoad(const char* url);

// Forgets the automation's view without calling into the library: called
// when a new run of the library starts, whose objects the old view's
// references do not belong to.
void cv_AbandonAgentView();
// Releases the automation's view (the page registry was cleared).
void cv_ReleaseAgentView();

// The rectangles (page positions at the view's scale) of the laid-out runs
// that show an element's text, in reading order, as the view that shows the
// page lays it out; false when no view shows the page or nothing of the
// element is shown.
bool cv_ElementRuns(const cvPage* page, size_t element, std::vector<fwRect>* out);
// The border box (page positions at the view's scale) of an element as the
// view that shows the page lays it out; false when no view shows the page
// or the element has no box (not shown, not laid out).
bool cv_ElementBox(const cvPage* page, size_t element, fwRect* out);
// A page's content changed (a field's value was written): the views that
// show it lay it out and paint it again.
void cv_PageChanged(const cvPage* page);
// The scroll position of the view that shows a page; false when none does.
bool cv_PageScroll(const cvPage* page, int32_t* x, int32_t* y);
