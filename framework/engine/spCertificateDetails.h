// The record with which the secure connection reports the server's
// certificates upward (notification 34, SP_EVENT_CERTIFICATE): two
// certificate descriptions and the verification text, every text and byte
// string a NUL-ended copy on the engine heap. It is freed right after it
// was raised, so a receiver copies what it keeps. Header-only: the layers
// above and the outside core read it.
#pragma once

#include <cstdint>

// A name block of the details record: six texts of consecutive
// attributes, the two multi-valued lists, a zero word.
struct spNameNode {
  char* text;
  spNameNode* next;
};
struct spCertificateNames {
  char* texts[6];
  spNameNode* lists[2];
  uintptr_t zero;
};

// One certificate's description.
struct spCertificateDescription {
  uintptr_t version;
  uint8_t* serial;
  uintptr_t serialLength;
  uintptr_t signatureAlgorithm;
  spCertificateNames* issuer;
  char* validFrom;
  char* validTo;
  spCertificateNames* subject;
  uintptr_t reserved[5];
  uint8_t* key;
  uintptr_t keyLength;
};

// Raised upward with notification 34 when a handshake completes: the
// server's certificate, the top of the chain, the verification text (or
// null). Freed right after it was raised.
struct spCertificateDetails {
  spCertificateDescription server;
  spCertificateDescription top;
  char* verification;
};
