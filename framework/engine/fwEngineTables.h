// The outside core engine's automation interfaces, as the test agent
// (testagent/) uses them and the stand-in engine (standins/core) implements
// them. The engine creates the object of class ENGINE_CLSID_AUTOMATION;
// from it the agent reaches the page that is shown, its elements, links and
// location. Header-only: the tables cross into the engine's library.
//
// Every interface follows IBase (slots 0-5), so its own operations start at
// slot 6. Only the operations the agent calls are named; the slots between
// them keep their positions and answer "not implemented". Interfaces handed
// out through an out word carry a reference for the caller; texts come back
// as UTF-16 string blocks (framework/fwWStrBlock.h) from the engine heap,
// which the caller releases.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwWStrBlock.h"
#include "framework/ids/cvClassIds.h"

#define ENGINE_RESERVED_SLOT(n) \
  virtual fwResult Reserved##n() { return FW_E_NOT_IMPLEMENTED; }

class IEngineAutomation;
class IEngineDocument;
class IEngineCollection;
class IEngineElement;
class IEngineLocation;

// The object created by class id.
class IEngineObject : public fwObject {
 public:
  virtual fwResult GetAutomation(IEngineAutomation** out) = 0;  // 6
};

class IEngineAutomation : public fwObject {
 public:
  ENGINE_RESERVED_SLOT(6)
  ENGINE_RESERVED_SLOT(7)
  ENGINE_RESERVED_SLOT(8)
  // Starts loading the URL (8-bit text); the second word is 0.
  virtual fwResult OpenUrl(const char* url, uintptr_t zero) = 0;  // 9
  ENGINE_RESERVED_SLOT(10)
  ENGINE_RESERVED_SLOT(11)
  ENGINE_RESERVED_SLOT(12)
  ENGINE_RESERVED_SLOT(13)
  ENGINE_RESERVED_SLOT(14)
  ENGINE_RESERVED_SLOT(15)
  ENGINE_RESERVED_SLOT(16)
  ENGINE_RESERVED_SLOT(17)
  ENGINE_RESERVED_SLOT(18)
  ENGINE_RESERVED_SLOT(19)
  ENGINE_RESERVED_SLOT(20)
  ENGINE_RESERVED_SLOT(21)
  ENGINE_RESERVED_SLOT(22)
  ENGINE_RESERVED_SLOT(23)
  ENGINE_RESERVED_SLOT(24)
  ENGINE_RESERVED_SLOT(25)
  ENGINE_RESERVED_SLOT(26)
  ENGINE_RESERVED_SLOT(27)
  ENGINE_RESERVED_SLOT(28)
  ENGINE_RESERVED_SLOT(29)
  ENGINE_RESERVED_SLOT(30)
  ENGINE_RESERVED_SLOT(31)
  ENGINE_RESERVED_SLOT(32)
  ENGINE_RESERVED_SLOT(33)
  ENGINE_RESERVED_SLOT(34)
  ENGINE_RESERVED_SLOT(35)
  // The document shown now; null (and a success code) when there is none.
  virtual fwResult GetDocument(IEngineDocument** out) = 0;  // 36
};

class IEngineDocument : public fwObject {
 public:
  ENGINE_RESERVED_SLOT(6)
  ENGINE_RESERVED_SLOT(7)
  ENGINE_RESERVED_SLOT(8)
  ENGINE_RESERVED_SLOT(9)
  ENGINE_RESERVED_SLOT(10)
  ENGINE_RESERVED_SLOT(11)
  ENGINE_RESERVED_SLOT(12)
  ENGINE_RESERVED_SLOT(13)
  ENGINE_RESERVED_SLOT(14)
  ENGINE_RESERVED_SLOT(15)
  ENGINE_RESERVED_SLOT(16)
  ENGINE_RESERVED_SLOT(17)
  // The elements of a tag name (UTF-16 block), in document order.
  virtual fwResult GetElementsByTagName(fwWStrBlock* tagName, IEngineCollection** out) = 0;  // 18
  ENGINE_RESERVED_SLOT(19)
  virtual fwResult GetLocation(IEngineLocation** out) = 0;  // 20
  virtual fwResult GetTitle(fwWStrBlock** out) = 0;         // 21
  ENGINE_RESERVED_SLOT(22)
  ENGINE_RESERVED_SLOT(23)
  ENGINE_RESERVED_SLOT(24)
  ENGINE_RESERVED_SLOT(25)
  ENGINE_RESERVED_SLOT(26)
  ENGINE_RESERVED_SLOT(27)
  ENGINE_RESERVED_SLOT(28)
  ENGINE_RESERVED_SLOT(29)
  ENGINE_RESERVED_SLOT(30)
  ENGINE_RESERVED_SLOT(31)
  ENGINE_RESERVED_SLOT(32)
  ENGINE_RESERVED_SLOT(33)
  ENGINE_RESERVED_SLOT(34)
  // The URL of a link; which link has which number is the engine's.
  virtual fwResult GetLinkUrl(int32_t number, fwWStrBlock** out) = 0;  // 35
};

// The document's interface ENGINE_IID_DOCUMENT_NODE. The agent calls slot 33
// when a walk over a collection meets an item that is not an element; what
// the engine does with it is the engine's.
class IEngineDocumentNode : public fwObject {
 public:
  ENGINE_RESERVED_SLOT(6)
  ENGINE_RESERVED_SLOT(7)
  ENGINE_RESERVED_SLOT(8)
  ENGINE_RESERVED_SLOT(9)
  ENGINE_RESERVED_SLOT(10)
  ENGINE_RESERVED_SLOT(11)
  ENGINE_RESERVED_SLOT(12)
  ENGINE_RESERVED_SLOT(13)
  ENGINE_RESERVED_SLOT(14)
  ENGINE_RESERVED_SLOT(15)
  ENGINE_RESERVED_SLOT(16)
  ENGINE_RESERVED_SLOT(17)
  ENGINE_RESERVED_SLOT(18)
  ENGINE_RESERVED_SLOT(19)
  ENGINE_RESERVED_SLOT(20)
  ENGINE_RESERVED_SLOT(21)
  ENGINE_RESERVED_SLOT(22)
  ENGINE_RESERVED_SLOT(23)
  ENGINE_RESERVED_SLOT(24)
  ENGINE_RESERVED_SLOT(25)
  ENGINE_RESERVED_SLOT(26)
  ENGINE_RESERVED_SLOT(27)
  ENGINE_RESERVED_SLOT(28)
  ENGINE_RESERVED_SLOT(29)
  ENGINE_RESERVED_SLOT(30)
  ENGINE_RESERVED_SLOT(31)
  ENGINE_RESERVED_SLOT(32)
  virtual fwResult OnForeignItem() = 0;  // 33
};

class IEngineCollection : public fwObject {
 public:
  // The item at an index from 0 (any object; an element answers
  // ENGINE_IID_ELEMENT); a failure past the end.
  virtual fwResult Item(int32_t index, IBase** out) = 0;  // 6
  virtual fwResult GetLength(int32_t* out) = 0;          // 7
};

class IEngineElement : public fwObject {
 public:
  ENGINE_RESERVED_SLOT(6)
  // The attribute's value (8-bit name); an absent attribute gives null.
  virtual fwResult GetAttribute(const char* name, uintptr_t zero, fwWStrBlock** out) = 0;  // 7
  ENGINE_RESERVED_SLOT(8)
  ENGINE_RESERVED_SLOT(9)
  ENGINE_RESERVED_SLOT(10)
  ENGINE_RESERVED_SLOT(11)
  ENGINE_RESERVED_SLOT(12)
  ENGINE_RESERVED_SLOT(13)
  ENGINE_RESERVED_SLOT(14)
  ENGINE_RESERVED_SLOT(15)
  ENGINE_RESERVED_SLOT(16)
  ENGINE_RESERVED_SLOT(17)
  ENGINE_RESERVED_SLOT(18)
  ENGINE_RESERVED_SLOT(19)
  ENGINE_RESERVED_SLOT(20)
  ENGINE_RESERVED_SLOT(21)
  ENGINE_RESERVED_SLOT(22)
  ENGINE_RESERVED_SLOT(23)
  // The element's text content.
  virtual fwResult GetText(fwWStrBlock** out, uintptr_t zero) = 0;  // 24
};

class IEngineLocation : public fwObject {
 public:
  ENGINE_RESERVED_SLOT(6)
  ENGINE_RESERVED_SLOT(7)
  ENGINE_RESERVED_SLOT(8)
  ENGINE_RESERVED_SLOT(9)
  ENGINE_RESERVED_SLOT(10)
  ENGINE_RESERVED_SLOT(11)
  ENGINE_RESERVED_SLOT(12)
  ENGINE_RESERVED_SLOT(13)
  // The URL as 8-bit text. *size in is the buffer's capacity; out the URL's
  // length without its zero byte. A null buffer asks for the length only.
  virtual fwResult GetHref(char* buffer, int32_t* size) = 0;  // 14
};

#undef ENGINE_RESERVED_SLOT
