// Creation of the crypto objects by local class id (the block
// CL_COMPONENT_BLOCK).
//
// cl_CreateObject is the component's CreateInstance. It builds the classes
// it owns itself and asks each family of classes, through the hooks below,
// in a fixed order: the ids from CL_CLSID_SMALL_OBJECT to
// CL_CLSID_ALGORITHM_INFO are first dispatched by id (the small object,
// certificates, store handles, algorithm info); every other id then goes to
// the ciphers, the public keys, the digests (CL_CLSID_SHA0 to CL_CLSID_MD5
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
// or null to *out and returns CL_OK or CL_E_NO_CLASS; a null out makes
// nothing and answers CL_E_NO_CLASS. Each must answer null for an id it does
// not build, since the dispatch offers it ids of the other families too.
//
// Ciphers: CL_CLSID_DES, CL_CLSID_RC2, CL_CLSID_RC4, CL_CLSID_RC5,
// CL_CLSID_IDEA; IBlockCipher.
fwResult cl_CreateCipherObject(fwClassId localId, IBase** out);
// Public keys: CL_CLSID_RSA, CL_CLSID_DSA; IPublicKey.
fwResult cl_CreatePublicKeyObject(fwClassId localId, IBase** out);
// Key agreement: CL_CLSID_DIFFIE_HELLMAN; IKeyAgreement.
fwResult cl_CreateKeyAgreementObject(fwClassId localId, IBase** out);
// Certificates: CL_CLSID_CERTIFICATE (X.509, ICertificate),
// CL_CLSID_WTLS_CERTIFICATE (IWtlsCertificate).
fwResult cl_CreateCertificateObject(fwClassId localId, IBase** out);
// Certificate store handles, each loaded from its file store's index: the
// trusted-CA handle (CL_CLSID_TRUSTED_CA_STORE) is handed out as its second
// interface (ICertStoreBase), the public handle (CL_CLSID_PUBLIC_CERT_STORE)
// as itself (ICertStore).
fwResult cl_CreateCertStoreObject(fwClassId localId, IBase** out);
