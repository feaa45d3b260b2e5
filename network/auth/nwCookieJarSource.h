// Where the cookie policy finds the cookie jar: the jar is made on its
// first use (it reads the storage and the settings as it is made), so the
// policy, which may be made before the storage is there, asks for it each
// time. The network context implements it; a test hands its own. Runs on
// the UI thread; no locks.
#pragma once

class nwCookieJar;

class nwCookieJarSource {
 public:
  // The jar, made when it is missing; null without memory.
  virtual nwCookieJar* CookieJar() = 0;

 protected:
  ~nwCookieJarSource() = default;
};
