// Whether a server certificate names the host a connection was made for:
// the subjectAltName's dNSName entries when the certificate has any, else
// the subject's common name; ASCII letters compare without case and "*"
// stands for exactly one label, only as the whole left-most label and with
// two labels or more after it. An address host is matched against the
// subjectAltName's iPAddress entries only. Runs on
// the UI thread.
#pragma once

#include <cstdint>

// The address bytes of a host that is an IPv4 or IPv6 literal (brackets
// allowed): 4 or 16, or 0 when the host is a name. `address` holds 16.
int32_t sp_HostAddress(const char* host, uint8_t* address);
// One pattern against one host name (never against an address).
bool sp_HostMatchesPattern(const char* pattern, int32_t patternLength, const char* host);
// A DER X.509 certificate against a host; false for a null host, a
// certificate that does not parse, or no name that matches.
bool sp_CertificateNamesHost(const uint8_t* der, int32_t length, const char* host);
