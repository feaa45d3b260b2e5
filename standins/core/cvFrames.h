// The documents of a page's FRAME and IFRAME elements: each frame's src,
// resolved against its page, is fetched through the page's resources (the
// network, the page as the referrer) and read into a page of its own once
// it arrived, the first time it is asked for. A frame's own frames are not
// loaded. A page without resources (one given to the automation) has no
// frame documents.
//
// Owned by the page (cvPage::frameDocuments); UI thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standins/core/cvPage.h"

// The FRAME and IFRAME elements of the page, in document order.
std::vector<size_t> cv_FrameElements(const cvPage& page);
// The frame's src resolved against the page ("" without one).
std::string cv_FrameSrc(const cvPage& page, size_t element);
// Asks for the document of every frame whose src is an http or https URL:
// true once none of them is still loading (each arrived or failed).
bool cv_FramesSettled(cvPage& page);
// The document of the frame element (read once), or null when it has none
// (no src, another scheme, a failed or unfinished fetch).
cvPagePtr cv_FrameDocument(cvPage& page, size_t element);
