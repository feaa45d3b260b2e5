// The DER reader of X.509 certificates and the handlers it fills. The walk
// is driven by the shape of a Certificate, not by a general ASN.1
// description: it hands each field of the TBSCertificate (version, serial,
// signature algorithm, issuer, validity, subject, public key info) to a field
// handler and stops after the public key info. Three more readers give the
// signed bytes, the [3] extensions and the outer signature.
//
// Every reader takes the length of its input and never reads past it; a
// well-formed certificate is read as its encoded lengths say.
//
// Runs on the engine's UI thread; a reader and its handlers serve one thread
// at a time.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwResult.h"
#include "framework/ids/clResultCodes.h"

// Algorithm codes of the signature fields.
enum clAlgorithmCode : int32_t {
  CL_ALG_NONE = 0,
  CL_ALG_MD5_RSA = 2,
  CL_ALG_SHA1_RSA = 3,
  CL_ALG_MD2_RSA = 4,
  CL_ALG_PKCS7_SIGNED_DATA = 5,
  CL_ALG_DSA_SHA1 = 7,
  CL_ALG_SHA256_RSA = 8,
};

// Key types of the public key info.
enum clKeyType : int32_t {
  CL_KEY_NONE = 0,
  CL_KEY_RSA = 1,
  CL_KEY_DSA = 6,
};

// One identifier octet, decoded.
struct clDerIdentifier {
  uint8_t octet = 0;
  uint8_t tagClass = 0;  // 0 universal, 1 application, 2 context-specific, 3 private
  bool constructed = false;
  uint8_t tag = 0;  // the low five bits (31 is taken as the number 31)
};

// An owned byte string with a zero byte after it (engine heap).
struct clDerText {
  uint8_t* data = nullptr;
  int32_t length = 0;

  clDerText() = default;
  ~clDerText() { Free(); }
  clDerText(const clDerText&) = delete;
  clDerText& operator=(const clDerText&) = delete;

  // Replaces the value with a copy of the bytes; false when memory is short
  // (the old value is gone then too).
  bool Set(const uint8_t* bytes, int32_t n);
  void Free();
  bool IsSet() const { return data != nullptr; }
  const char* Text() const { return reinterpret_cast<const char*>(data); }
};

// A field handler. Slots: 0 OnValue, 1 OnTypedValue, 2 deleting destructor.
class IDerElement {
 public:
  // A primitive value.
  virtual fwResult OnValue(uint8_t tag, const uint8_t* value, int32_t length) = 0;
  // An OBJECT IDENTIFIER followed at once by a primitive value.
  virtual fwResult OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t valueTag,
                                const uint8_t* value, int32_t valueLength) = 0;
  virtual ~IDerElement() = default;
};

// The root handler of a walk. Slots: 0 deleting destructor, 1 FirstChild,
// 2 OnContextTag, 3 NextChild.
class IDerSequence {
 public:
  virtual ~IDerSequence() = default;
  virtual IDerElement* FirstChild() = 0;
  // The handler for an element of tag number 0 met while `current` is due.
  virtual IDerElement* OnContextTag(IDerElement* current) = 0;
  // The handler after `current`, or null (the walk ends).
  virtual IDerElement* NextChild(IDerElement* current) = 0;
};

// Whether an OID equals a table entry: same length and bytes.
bool cl_OidEquals(const uint8_t* oid, int32_t length, const uint8_t* entry, int32_t entryLength);

// ------------------------------------------------------------ field handlers

class clDerVersion final : public IDerElement {
 public:
  fwResult OnValue(uint8_t tag, const uint8_t* value, int32_t length) override;
  fwResult OnTypedValue(uint8_t, const uint8_t*, int32_t, uint8_t, const uint8_t*, int32_t) override {
    return CL_E_UNUSED_SLOT;
  }
  int32_t version = 0;
};

class clDerSerial final : public IDerElement {
 public:
  fwResult OnValue(uint8_t tag, const uint8_t* value, int32_t length) override;
  fwResult OnTypedValue(uint8_t, const uint8_t*, int32_t, uint8_t, const uint8_t*, int32_t) override {
    return CL_E_UNUSED_SLOT;
  }
  clDerText serial;
};

class clAlgorithmId final : public IDerElement {
 public:
  fwResult OnValue(uint8_t tag, const uint8_t* oid, int32_t length) override;
  fwResult OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t valueTag, const uint8_t* value,
                        int32_t valueLength) override;
  int32_t code = CL_ALG_NONE;

 private:
  fwResult Match(const uint8_t* oid, int32_t length);
};

// A Name attribute of a type other than the named ones.
class clNameAttribute {
 public:
  virtual ~clNameAttribute() = default;
  // Frees both texts, then builds the dotted OID text and the value copy;
  // 1, or 0 when the OID is null or shorter than 3 bytes (both stay null).
  int Set(const uint8_t* oid, int32_t oidLength, const uint8_t* value, int32_t valueLength);
  clDerText oidText;
  clDerText value;
};

// The plain record clX509Name::FromRecord reads (and the certificate store
// handles hand out): six texts (null when absent), two chains and a spare
// word, nine pointer-sized words.
struct clNameChainNode {
  const char* text;
  const clNameChainNode* next;
};
struct clNameRecord {
  const char* country;
  const char* state;
  const char* locality;
  const char* organization;
  const char* commonName;
  const char* email;
  const clNameChainNode* organizationalUnits;
  const clNameChainNode* domainComponents;
  uintptr_t spare;
};
using clCertNameRecord = clNameRecord;

class clX509Name final : public IDerElement {
 public:
  clX509Name() = default;
  ~clX509Name() override { Clear(); }

  // A Name built from a plain record; DC values are copied before OU values.
  static clX509Name* FromRecord(const clNameRecord& record);

  fwResult OnValue(uint8_t, const uint8_t*, int32_t) override { return CL_E_UNUSED_SLOT; }
  fwResult OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t valueTag, const uint8_t* value,
                        int32_t valueLength) override;

  void SetCountry(const uint8_t* b, int32_t n) { SetText(country, b, n); }
  void SetState(const uint8_t* b, int32_t n) { SetText(state, b, n); }
  void SetLocality(const uint8_t* b, int32_t n) { SetText(locality, b, n); }
  void SetOrganization(const uint8_t* b, int32_t n) { SetText(organization, b, n); }
  void SetCommonName(const uint8_t* b, int32_t n) { SetText(commonName, b, n); }
  void SetEmail(const uint8_t* b, int32_t n) { SetText(email, b, n); }
  void AddOrganizationalUnit(const uint8_t* b, int32_t n) { AddText(organizationalUnits, b, n); }
  void AddDomainComponent(const uint8_t* b, int32_t n) { AddText(domainComponents, b, n); }
  void Clear();

  // The n-th value of an OU or DC list (null past the end).
  static const clDerText* ListItem(const fwList& list, int32_t index);
  // The n-th other-attribute record.
  const clNameAttribute* Other(int32_t index) const;

  clDerText country, state, locality, organization, commonName, email;
  fwList organizationalUnits;  // clDerText*
  fwList domainComponents;     // clDerText*
  fwList others;               // clNameAttribute*

 private:
  static void SetText(clDerText& text, const uint8_t* b, int32_t n);
  static void AddText(fwList& list, const uint8_t* b, int32_t n);
};

class clValidity final : public IDerElement {
 public:
  fwResult OnValue(uint8_t tag, const uint8_t* value, int32_t length) override;
  fwResult OnTypedValue(uint8_t, const uint8_t*, int32_t, uint8_t, const uint8_t*, int32_t) override {
    return CL_E_UNUSED_SLOT;
  }
  clDerText notBefore, notAfter;
};

class clPublicKeyInfo final : public IDerElement {
 public:
  fwResult OnValue(uint8_t tag, const uint8_t* value, int32_t length) override;
  fwResult OnTypedValue(uint8_t tag, const uint8_t* oid, int32_t oidLength, uint8_t valueTag, const uint8_t* value,
                        int32_t valueLength) override;

  const uint8_t* Modulus() const { return key.data ? key.data + modulusPosition : nullptr; }
  const uint8_t* Exponent() const { return key.data ? key.data + exponentPosition : nullptr; }

  int32_t keyType = CL_KEY_NONE;
  clDerText key;  // the subjectPublicKey BIT STRING content
  int32_t exponentPosition = 0, exponentLength = 0;
  int32_t modulusPosition = 0, modulusLength = 0;
  clDerText p, q, g, y;

 private:
  void ReadRsaKey();
  void TakeDsaValue(const uint8_t* value, int32_t length);
};

// The root: the seven handlers and the navigation between them.
class clTbsCertificate final : public IDerSequence {
 public:
  clTbsCertificate();
  IDerElement* FirstChild() override { return &serial; }
  IDerElement* OnContextTag(IDerElement* current) override;
  IDerElement* NextChild(IDerElement* current) override;
  // Frees every kept value (the handlers go back to their empty state).
  void Clear();

  IDerElement* handlers[7];
  clDerVersion version;
  clDerSerial serial;
  clAlgorithmId signature;
  clX509Name issuer;
  clValidity validity;
  clX509Name subject;
  clPublicKeyInfo publicKey;
};

// ------------------------------------------------------------ extensions

class clExtension {
 public:
  virtual ~clExtension() = default;
  virtual bool MatchesOid(const uint8_t* oid, int32_t length) const = 0;
  virtual void ParseValue(const uint8_t* value, int32_t length) = 0;
  uint8_t flag = 0;
  clDerText buffer;
};

// basicConstraints: reads cA.
class clBasicConstraints final : public clExtension {
 public:
  bool MatchesOid(const uint8_t* oid, int32_t length) const override;
  void ParseValue(const uint8_t* value, int32_t length) override;
  bool present = false;
  bool certificateAuthority = false;
};

class clExtKeyUsage final : public clExtension {
 public:
  bool MatchesOid(const uint8_t* oid, int32_t length) const override;
  void ParseValue(const uint8_t*, int32_t) override {}
};

class clAuthorityKeyId final : public clExtension {
 public:
  bool MatchesOid(const uint8_t* oid, int32_t length) const override;
  void ParseValue(const uint8_t*, int32_t) override {}
};

// keyUsage: reads keyCertSign.
class clKeyUsage final : public clExtension {
 public:
  bool MatchesOid(const uint8_t* oid, int32_t length) const override;
  void ParseValue(const uint8_t* value, int32_t length) override;
  bool present = false;
  bool keyCertSign = false;
};

class clExtensionSet {
 public:
  clExtensionSet();
  virtual ~clExtensionSet() = default;
  virtual clExtension* FindByOid(const uint8_t* oid, int32_t length);

  clExtension* handlers[4];
  clBasicConstraints basicConstraints;
  clExtKeyUsage extKeyUsage;
  clAuthorityKeyId authorityKeyId;
  clKeyUsage keyUsage;
};

// The outer signature.
class clSignatureValue {
 public:
  virtual ~clSignatureValue() = default;
  int32_t code = CL_ALG_NONE;
  clDerText signature;
};

// ------------------------------------------------------------ the reader

class clDerReader {
 public:
  clDerReader() = default;
  virtual ~clDerReader() = default;

  // One identifier octet; 1 octet used. CL_E_BAD_ENCODING for a zero octet,
  // no byte available or a null out argument.
  static fwResult ReadIdentifier(const uint8_t* bytes, int32_t available, int32_t* used, clDerIdentifier* out);
  // A definite length (at most 4 length octets, else CL_E_BAD_LENGTH); the
  // indefinite form 0x80 gives 0. CL_E_BAD_ENCODING when the octets are not
  // all there or an out argument is null.
  static fwResult ReadLength(const uint8_t* bytes, int32_t available, int32_t* used, uint32_t* length);

  // Fills the root's handlers from the Certificate; *consumed is the count
  // of bytes from its start to the end of the last field read.
  fwResult ParseCertificate(const uint8_t* bytes, int32_t length, IDerSequence* root, int32_t* consumed);
  // Offset and total length of the TBSCertificate.
  fwResult LocateTbs(const uint8_t* bytes, int32_t length, int32_t* offset, int32_t* tbsLength);
  // The [3] extensions; *consumed is the offset of the end of the last
  // extension's value.
  fwResult ReadExtensions(const uint8_t* bytes, int32_t length, clExtensionSet* set, int32_t* consumed);
  // The outer signatureAlgorithm and signatureValue; CL_S_SIGNATURE_INCOMPLETE
  // (a success code) when the signature is missing or empty. *consumed is
  // the count of bytes read.
  fwResult ReadSignature(const uint8_t* bytes, int32_t length, clSignatureValue* value, int32_t* consumed);

  int32_t Depth() const { return m_depth; }

 private:
  // One element of the walk: *size receives the bytes it consumed, *primitive
  // whether it was a primitive.
  fwResult ReadElement(const uint8_t* bytes, int32_t available, int32_t* size, bool* primitive);
  fwResult ReadPrimitive(const uint8_t* bytes, int32_t available, const clDerIdentifier& id, int32_t* size);

  IDerSequence* m_root = nullptr;
  IDerElement* m_current = nullptr;
  int32_t m_depth = 0;
  int32_t m_remaining = 0;
};
