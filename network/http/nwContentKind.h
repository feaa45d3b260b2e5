// The network's record of the first content kind of a load (multipart, a
// type a MIME plug-in serves, or another), with the multipart "type"
// parameter: the response parser sets it, the session clears it when a load
// starts. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"

// The network's record of the first content kind of a load.
class nwContentKind : public fwNamedObject {
 public:
  enum : uint32_t { KIND_NONE = 0, KIND_MULTIPART = 1, KIND_PLUGIN = 2, KIND_OTHER = 3 };

  // One in the network context, made when the component starts into its
  // member (the home); its destructor leaves the home.
  friend class nwNetworkContext;
  ~nwContentKind() override;

  // Replaces the owned copy of the multipart "type" parameter (null empties).
  bool SetTypeText(const char* text);
  const char* TypeText() const { return m_typeText; }
  uint32_t Kind() const { return m_kind; }
  void SetKind(uint32_t kind) { m_kind = kind; }
  // Frees the text and sets the kind back to "not yet set".
  void Reset();

 private:
  explicit nwContentKind(nwContentKind** home);

  nwContentKind** m_home;
  char* m_typeText = nullptr;
  uint32_t m_kind = KIND_NONE;
};
