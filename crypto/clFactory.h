// Creation of the crypto objects by local class id (block 0x6000).
//
// cl_CreateObject is the component's CreateInstance. It builds the classes
// it owns itself and asks each family of classes, through the hooks below,
// in a fixed order: ids 0x6006 to 0x6016 are first dispatched by id (the
// small object, certificates, store handles, algorithm info); every other id
// then goes to the ciphers, the public keys, the digests (0x600C to 0x6010
// only) and the key agreement, stopping at the first that gives an object.
//
// Objects come back with reference count 0 and no owner; the component
// manager (fwComponent::CreateObject) sets the owner and adds the first
// reference. The result is CL_OK with an object, CL_E_NO_CLASS with a null
// object (unknown id, a class not built, or memory exhausted): never success
// without an object.
#pragma once

#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

fwResult cl_CreateObject(fwClassId localId, IBase** out);

// Hooks of the class families. Each writes a new object (count 0, no owner)
// or null to *out and returns CL_OK or CL_E_NO_CLASS. Each must answer null
// for an id it does not build, since the dispatch offers it ids of the other
// families too.
//
// Ciphers: DES (0x6007), RC2 (0x6008), RC4 (0x6009), RC5 (0x600A), IDEA
// (0x6012); IBlockCipher.
fwResult cl_CreateCipherObject(fwClassId localId, IBase** out);
// Public keys: RSA (0x600B), DSA (0x6018); IPublicKey.
fwResult cl_CreatePublicKeyObject(fwClassId localId, IBase** out);
// Key agreement: Diffie-Hellman (0x6017); IKeyAgreement.
fwResult cl_CreateKeyAgreementObject(fwClassId localId, IBase** out);
// Certificates: X.509 (0x6011, ICertificate), WTLS (0x6015,
// IWtlsCertificate).
fwResult cl_CreateCertificateObject(fwClassId localId, IBase** out);
// Certificate store handles, each loaded from its file store's index: the
// trusted-CA handle (0x6013) is handed out as its second interface
// (ICertStoreBase), the public handle (0x6014) as itself (ICertStore).
fwResult cl_CreateCertStoreObject(fwClassId localId, IBase** out);
