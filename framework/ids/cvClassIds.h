// Class ids of the outside core engine (the "BrowserCore" component, loaded
// from its own library): its static block 0x2000 (the browser view's
// objects) and its automation block 0x7000, whose interfaces are answered
// through QueryInterface with the ids below.
#pragma once

#include <cstdint>

constexpr uint32_t CORE_CLASS_BLOCK = 0x2000u;
constexpr uint32_t ENGINE_CLASS_BLOCK = 0x7000u;

// The automation object (IEngineObject, framework/engine/fwEngineTables.h).
constexpr uint32_t ENGINE_CLSID_AUTOMATION = 0x701Eu;
// A document's node interface (IEngineDocumentNode).
constexpr uint32_t ENGINE_IID_DOCUMENT_NODE = 0x7003u;
// A collection item that is an element (IEngineElement).
constexpr uint32_t ENGINE_IID_ELEMENT = 0x7005u;
// The stand-in engine's page registry on its automation object
// (ICoreStandInPages, standins/core/cvStandIn.h).
constexpr uint32_t CORE_IID_STANDIN_PAGES = 0x70F0u;

// Objects of block 0x2000 created by class id (framework/engine/cvEngine.h).
constexpr uint32_t CORE_CLSID_VIEW = 0x2002;       // 8194, IEngineView
constexpr uint32_t CORE_CLSID_REQUEST = 0x2006;    // 8198, IEngineRequest
constexpr uint32_t CORE_CLSID_XML_BUILDER = 0x2025;  // 8229, IXmlDocumentBuilder (framework/engine/fwXmlDomTables.h)
constexpr uint32_t CORE_CLSID_META_LIST = 0x2027;  // 8231, IEngineMetaList
constexpr uint32_t CORE_CLSID_SURFACE = 0x2028;    // 8232, IEngineSurface
// The stand-in's raising seam on its view (ICoreStandInRaise), for tests.
constexpr uint32_t CORE_IID_STANDIN_RAISE = 0x20F1u;
// The core's login request handed with its authentication notice
// (IEngineLoginRequest), and the view's answer to the dialog it raised
// (IEngineDialogReply).
constexpr uint32_t CORE_IID_LOGIN_REQUEST = 0x2044;  // 8260
constexpr uint32_t CORE_IID_DIALOG_REPLY = 0x2045;   // 8261
