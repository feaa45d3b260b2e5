// The core engine's XML documents: the document builder of class
// CORE_CLSID_XML_BUILDER and the document, node list, node and attribute
// map objects it hands out (framework/engine/fwXmlDomTables.h). The text is read
// by the library's XML reader, reached through its table in the shared
// context; the builder copies the tree into its own node records and
// gives the reader's tree back at once. UI thread only.
#pragma once

#include "framework/fwCoreTables.h"

// A new builder (no reference taken), or null.
IBase* cv_CreateXmlBuilder();
