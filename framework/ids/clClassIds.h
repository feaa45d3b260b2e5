// Class ids of the "crypto" component (block 0x6000) and the interface ids
// its objects answer. Every id of the block is defined here once; the
// classes themselves live in crypto/.
#pragma once

#include <cstdint>

// The component's block, as written to the registry (COMPONENT 6000).
constexpr uint32_t CL_COMPONENT_BLOCK = 0x6000u;

// Running-state interfaces of the digest classes: two digest objects share a
// state layout exactly when they answer the same one of these ids, so
// IHash::CopyStateTo asks its target for it.
constexpr uint32_t CL_IID_SHA0_STATE = 0x6001u;
constexpr uint32_t CL_IID_SHA1_STATE = 0x6002u;
constexpr uint32_t CL_IID_SHA256_STATE = 0x6003u;
constexpr uint32_t CL_IID_MD4_STATE = 0x6004u;
constexpr uint32_t CL_IID_MD5_STATE = 0x6005u;

// Classes created by the component's CreateInstance. The comment names the
// class, its interface and the group of classes (and so the files) that
// build it.
constexpr uint32_t CL_CLSID_SMALL_OBJECT = 0x6006u;       // clSmallObject: IBase + Invoke (component and factory)
constexpr uint32_t CL_CLSID_DES = 0x6007u;                // clDes (DES, triple DES): IBlockCipher (DES and triple DES cipher)
constexpr uint32_t CL_CLSID_RC2 = 0x6008u;                // clRc2: IBlockCipher (RC2, RC5 and IDEA ciphers)
constexpr uint32_t CL_CLSID_RC4 = 0x6009u;                // clRc4: IBlockCipher (RC4 stream cipher)
constexpr uint32_t CL_CLSID_RC5 = 0x600Au;                // clRc5: IBlockCipher (RC2, RC5 and IDEA ciphers)
constexpr uint32_t CL_CLSID_RSA = 0x600Bu;                // clRsa: IPublicKey (RSA object)
constexpr uint32_t CL_CLSID_SHA0 = 0x600Cu;               // clSha0 (SHA-0): IHash (digest interface and family)
constexpr uint32_t CL_CLSID_SHA1ALT = 0x600Du;            // clSha1Alt (SHA-1): IHash (digest interface and family)
constexpr uint32_t CL_CLSID_SHA256 = 0x600Eu;             // clSha256: IHash (digest interface and family)
constexpr uint32_t CL_CLSID_MD4 = 0x600Fu;                // clMd4: IHash (digest interface and family)
constexpr uint32_t CL_CLSID_MD5 = 0x6010u;                // clMd5: IHash (digest interface and family)
constexpr uint32_t CL_CLSID_CERTIFICATE = 0x6011u;        // clCertificate (X.509): ICertificate (X.509 certificate object and verification)
constexpr uint32_t CL_CLSID_IDEA = 0x6012u;               // clIdea: IBlockCipher (RC2, RC5 and IDEA ciphers)
constexpr uint32_t CL_CLSID_TRUSTED_CA_STORE = 0x6013u;   // clTrustedCaStore: ICertStoreBase, the handle's second table (certificate store handles)
constexpr uint32_t CL_CLSID_PUBLIC_CERT_STORE = 0x6014u;  // clPublicCertStore: ICertStore (certificate store handles)
constexpr uint32_t CL_CLSID_WTLS_CERTIFICATE = 0x6015u;   // clWtlsCertificate: IWtlsCertificate (WTLS certificate)
constexpr uint32_t CL_CLSID_ALGORITHM_INFO = 0x6016u;     // clAlgorithmInfo: IAlgorithmInfo (component and factory)
constexpr uint32_t CL_CLSID_DIFFIE_HELLMAN = 0x6017u;     // clDiffieHellman: IKeyAgreement (Diffie-Hellman key agreement)
constexpr uint32_t CL_CLSID_DSA = 0x6018u;                // clDsa (signature verification): IPublicKey (DSA object)

constexpr uint32_t CL_CLSID_FIRST = CL_CLSID_SMALL_OBJECT;
constexpr uint32_t CL_CLSID_LAST = CL_CLSID_DSA;
