// How the units of the network component fill the link tables that still
// join some of them. Each unit has one
// plug function in its own .cpp; nw_PlugUnitsOnce calls them all the first
// time the context is reached, so every unit reached that way is linked
// wherever the component is (a static program that links the network
// archive gets them as surely as the shared library). Units not built yet
// have no plug: their slots stay null.
#pragma once

// The protocol chain factory plugs its builder into the transaction.
void nw_PlugProtocolFactory();

// Calls every plug function above, in that order (again on every call: a
// test puts back what it replaced).
void nw_PlugUnits();
// nw_PlugUnits the first time only.
void nw_PlugUnitsOnce();
