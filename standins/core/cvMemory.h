// Where the core's memory comes from. A page read and laid out by the core
// (its document with its strings, style data and boxes, its text and
// elements: the page layout library is linked into the module for that) is
// made inside a cvPageBudget (cvPageBudget.h), and what is allocated there
// comes from the library's engine heap through the system interface, from
// its arenas only: a page counts against the heap's budget, a page that
// would pass it makes operator new throw std::bad_alloc (caught by the
// scope's owner, which fails the load), and the page's memory goes back to
// the heap when the page goes.
// Everything else the module makes (its views, requests, the blocks the
// network hands it) and whatever the C++ runtime allocates inside its own
// library comes from the C library's allocator, so that nothing that outlives
// a run of the library (the module stays loaded across runs) lives in a heap
// that is gone.
//
// The two kinds meet in one place, the module's operator delete, which tells
// them apart without reading a foreign block. A page's small blocks (up to
// 256 bytes, most of a laid-out page) are cut from chunks of the heap and
// known by their chunk's address (cvSmallBlocks.h). Of the others, the C
// library (and the sanitizers' allocator) align every block to 16 bytes,
// and a heap block is handed out 8 bytes past a multiple of 16, its own
// header in the 8 bytes below it. A block grown or freed outside the scope
// goes back to the heap that gave it.
//
// UI thread only, as the heap is.
#pragma once

#include "standins/core/cvPageBudget.h"

class ISystem;

// Hands the module the library's system interface (null: the library is
// going). Blocks taken from an earlier run's heap are never given to a later
// run's: they are dropped (their heap released its arenas with its run).
void cv_AttachMemory(ISystem* system);

