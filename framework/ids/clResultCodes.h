// Result codes of the "crypto" component. Success is CL_OK, the generic
// failure CL_FAIL; specific failures are 0x80ad01nn, the low byte numbering
// the cause. One number may serve several groups of classes with a meaning
// of their own; the comment lists who answers it and why.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"

constexpr uint32_t CL_OK = 0x40a00000u;
// Generic failure; also "an object the operation needs (such as a digest)
// could not be created".
constexpr uint32_t CL_FAIL = 0x80a00000u;

// CreateInstance for an id that yields no object (unknown id, a class not
// built, or memory exhausted). The number is the storage component's failure
// code; this is the crypto component's name for it.
constexpr uint32_t CL_E_NO_CLASS = ST_FAIL;

// clSmallObject's reserved own slot.
constexpr uint32_t CL_E_SMALL_OBJECT_RESERVED = 0x80b00000u;

// Ciphers: mode not one of the class's, or a "which" that is neither 0 nor 1.
// Public keys and key agreement: unknown attribute or padding id.
constexpr uint32_t CL_E_INVALID_SELECTOR = 0x80ad0102u;
// Certificate stores: certificate kind other than 0 (X.509) and 1 (WTLS).
constexpr uint32_t CL_E_INVALID_KIND = 0x80ad0103u;
// WTLS certificates: signature algorithm not RSA with SHA-1.
constexpr uint32_t CL_E_UNSUPPORTED_SIGNATURE = 0x80ad0104u;
// Ciphers: operation not supported by the algorithm (RC4's SetMode, SetIv).
constexpr uint32_t CL_E_NOT_SUPPORTED = 0x80ad0105u;
// Ciphers, public keys, key agreement, stores: a missing argument (null
// pointer, zero or negative length).
constexpr uint32_t CL_E_MISSING_ARGUMENT = 0x80ad0106u;
// Ciphers: RC5 SetKey while the mode is above 5. Stores: no entry (with the
// key identifier). Key agreement: key generation or agreement failed.
constexpr uint32_t CL_E_NOT_AVAILABLE = 0x80ad0107u;
// Ciphers: a key or IV beyond the count the mode takes, an IV for a mode that
// takes none; RC5: null IV.
constexpr uint32_t CL_E_TOO_MANY_PARAMETERS = 0x80ad0108u;
// Ciphers: the keys or IVs set differ from the count required. Public keys:
// the key lacks a number the operation needs. Stores: a key identifier did
// not read as asked (the index was rebuilt).
constexpr uint32_t CL_E_NOT_READY = 0x80ad0109u;
// Public keys: encryption or signing failed.
constexpr uint32_t CL_E_ENCRYPT_FAILED = 0x80ad010au;
// Public keys: decryption or verification failed.
constexpr uint32_t CL_E_DECRYPT_FAILED = 0x80ad010bu;
// X.509 certificates and entries: the attribute has no value.
constexpr uint32_t CL_E_NO_VALUE = 0x80ad010cu;
// DER reader and X.509: null or zero argument, or a malformed structure.
constexpr uint32_t CL_E_BAD_ENCODING = 0x80ad010du;
// X.509: attribute number not served by the slot; reserved argument not null.
constexpr uint32_t CL_E_UNKNOWN_ATTRIBUTE = 0x80ad010fu;
// X.509: list index out of range.
constexpr uint32_t CL_E_INDEX_OUT_OF_RANGE = 0x80ad0110u;
// DER reader: more than 4 length octets. Stores: a file found by name is
// empty or cannot be opened.
constexpr uint32_t CL_E_BAD_LENGTH = 0x80ad0111u;
// DER reader: an extension value that is not an OCTET STRING.
constexpr uint32_t CL_E_EXPECTED_OCTET_STRING = 0x80ad0112u;
// DER reader: the outer signature algorithm is not followed by NULL.
constexpr uint32_t CL_E_EXPECTED_NULL = 0x80ad0113u;
// DER reader: NULL with content, no BIT STRING or an empty one (a success
// code: the success bit is set).
constexpr uint32_t CL_S_SIGNATURE_INCOMPLETE = 0x40ad0113u;
// DER reader: a critical flag whose length is not 1, or an unknown critical
// extension.
constexpr uint32_t CL_E_CRITICAL_EXTENSION = 0x80ad0114u;
// X.509: signature algorithm not recognised.
constexpr uint32_t CL_E_UNKNOWN_SIGNATURE_ALGORITHM = 0x80ad0115u;
// DER reader: a field handler given the wrong tag, an empty value or OID, or
// algorithm parameters other than an empty NULL.
constexpr uint32_t CL_E_BAD_FIELD = 0x80ad0116u;
// X.509 and store entries: the caller's buffer is too small (the size needed
// is written).
constexpr uint32_t CL_E_BUFFER_TOO_SMALL = 0x80ad0117u;
// DER reader: an unknown signature algorithm.
constexpr uint32_t CL_E_UNKNOWN_ALGORITHM = 0x80ad0118u;
// DER reader: a field handler slot that the handler does not use. Key
// agreement: its unused slot.
constexpr uint32_t CL_E_UNUSED_SLOT = 0x80ad0119u;
// Certificates and stores: issuer not found in the trusted-CA store, or a
// file not readable.
constexpr uint32_t CL_E_NOT_FOUND = 0x80ad011bu;
// Certificates: the signature does not match.
constexpr uint32_t CL_E_SIGNATURE_MISMATCH = 0x80ad011cu;
// X.509: the subject is outside its validity period (found by the signature
// check).
constexpr uint32_t CL_E_EXPIRED_AT_SIGNATURE = 0x80ad011du;
// X.509: the signed bytes could not be located.
constexpr uint32_t CL_E_SIGNED_BYTES_MISSING = 0x80ad011eu;
// Certificates: outside the validity period.
constexpr uint32_t CL_E_EXPIRED = 0x80ad011fu;
// WTLS certificates: does not parse, or a null argument of the checks.
constexpr uint32_t CL_E_WTLS_PARSE = 0x80ad0120u;
// WTLS certificates: version not 1.
constexpr uint32_t CL_E_WTLS_VERSION = 0x80ad0121u;
// WTLS certificates and entries: attribute number not served by the slot.
constexpr uint32_t CL_E_WTLS_UNKNOWN_ATTRIBUTE = 0x80ad0123u;
// WTLS certificates and entries: the attribute has no value; a null argument
// of the verification slots; a buffer too small for the key identifier.
constexpr uint32_t CL_E_WTLS_NO_VALUE = 0x80ad0124u;
// WTLS certificates and entries: the caller's buffer is too small (the size
// needed is written).
constexpr uint32_t CL_E_WTLS_BUFFER_TOO_SMALL = 0x80ad0125u;
// Stores: file size 0, or no size to be had.
constexpr uint32_t CL_E_EMPTY_FILE = 0x80ad0127u;
// Stores: index not below the number of entries.
constexpr uint32_t CL_E_ENTRY_OUT_OF_RANGE = 0x80ad0128u;
// Stores: attribute outside the slot's list.
constexpr uint32_t CL_E_ENTRY_ATTRIBUTE = 0x80ad0129u;
// X.509: the issuer of a chain link is not a certificate authority (its
// extensions do not parse, it is outside its validity period, or it is not a
// version 3 certificate with basicConstraints cA TRUE and, when keyUsage is
// present, keyCertSign).
constexpr uint32_t CL_E_ISSUER_NOT_CA = 0x80ad011au;
// X.509: the server's certificate does not name the host the connection was
// made for (subjectAltName dNSName, else the subject's common name), or no
// host was recorded to compare with.
constexpr uint32_t CL_E_HOST_MISMATCH = 0x80ad0122u;
