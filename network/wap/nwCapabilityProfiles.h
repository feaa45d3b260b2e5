// Named WSP capability blocks kept for the gateway sessions, with the
// built-in "DEFAULT_PROXY" profile, and the object form in which the gateway
// code passes a block. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

// A connection block, also the shape of a WSP capability block: eight
// 32-bit words, an owned text (engine heap, zero-ended), one 32-bit word.
struct nwConnectionBlock {
  uint32_t clientSduSize = 0;
  uint32_t serverSduSize = 0;
  uint32_t protocolOptions = 0;
  uint32_t methodMaxOutstanding = 0;
  uint32_t pushMaxOutstanding = 0;
  uint32_t clientMessageSize = 0;
  uint32_t serverMessageSize = 0;
  uint32_t headerCodePages = 0;
  char* extendedMethods = nullptr;  // owned text, or null
  uint32_t spare = 0;
};

// A capability block as an object: a deleting destructor, then the ten
// words of nwConnectionBlock (the extended-methods text is owned).
class nwCapabilityBlock : public nwConnectionBlock {
 public:
  nwCapabilityBlock() = default;
  virtual ~nwCapabilityBlock();
  nwCapabilityBlock(const nwCapabilityBlock&) = delete;
  nwCapabilityBlock& operator=(const nwCapabilityBlock&) = delete;

  // Replaces the extended-methods text by a copy of a non-empty text; a
  // null or empty text leaves it as it is. False when no copy can be made
  // (the text is then unchanged).
  bool SetText(const char* text);
};

class nwCapabilityProfiles : public fwNamedObject {
 public:
  static constexpr const char* kDefaultName = "DEFAULT_PROXY";

  // One in the network context, made when the component starts, with the
  // member that points at it (home), which it joins at once and its destructor
  // leaves.
  friend class nwNetworkContext;

  // Appends a profile with copies of the name, the words and the text.
  // Nothing for a null or empty name, a null block, a name already present,
  // or when the copies cannot be made.
  void AddProfile(const char* name, const nwConnectionBlock* block);
  // The block of the first profile of that name (case-sensitive), else of
  // the first profile; null for a null or empty name. The block stays the
  // registry's.
  const nwConnectionBlock* FindProfile(const char* name) const;

  uint32_t Count() const { return m_profiles.GetCount(); }

 private:
  struct Profile {
    char* name;
    nwConnectionBlock block;
  };

  explicit nwCapabilityProfiles(nwCapabilityProfiles** home);
  ~nwCapabilityProfiles() override;

  nwCapabilityProfiles** m_home;

  fwTypedList<Profile> m_profiles;  // in the order they were added
};
