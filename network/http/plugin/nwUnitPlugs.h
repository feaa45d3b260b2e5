// How the units of the network component fill the link tables that still
// join some of them. Each unit has one
// plug function in its own .cpp; nw_PlugUnitsOnce calls them all the first
// time the context is reached, so every unit reached that way is linked
// wherever the component is (a static program that links the network
// archive gets them as surely as the shared library). Units not built yet
// have no plug: their slots stay null.
#pragma once

void nw_PlugConnectionPool();
void nw_PlugProxySettings();
// The HTTP protocol handler plugs its maker into the chain factory.
void nw_PlugHttpHandler();
// The content-type handler sessions fill the HTTP session's list entries.
void nw_PlugMimeSessions();
// The cookie jar and policy: the cookie classes and the writer's Cookie
// header.
void nw_PlugCookies();
// The authentication store, Digest and NTLM: the writer's credentials and
// the session's forgetting of failed ones.
void nw_PlugAuth();
// The pipelining: the chain factory's pipelined layer.
void nw_PlugPipeline();
// The protocol plug-in adapters: the chain factory's plug-in layer and
// plug-in session makers.
void nw_PlugPluginLayer();
void nw_PlugPluginSession();
// The OTA push session and bearer: the chain factory's OTA layers.
void nw_PlugPush();
// The WAP 1.x gateway chain: the chain factory's WTP bearer and WAP
// handler.
void nw_PlugWap();

// Calls every plug function above, in that order (again on every call: a
// test puts back what it replaced).
void nw_PlugUnits();
// nw_PlugUnits the first time only.
void nw_PlugUnitsOnce();
