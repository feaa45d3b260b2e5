// Where the proxy settings' users find them: the settings are made on
// their first use and a stop may destroy them, so a unit made with this
// source asks for them each time. The network context implements it; a
// test hands its own. Runs on the UI thread; no locks.
#pragma once

class nwProxySettings;

class nwProxySettingsSource {
 public:
  // The settings, made when missing; null without memory.
  virtual nwProxySettings* ProxySettings() = 0;

 protected:
  ~nwProxySettingsSource() = default;
};
