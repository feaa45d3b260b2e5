// Whether a server certificate names the host a connection was made for:
// the subjectAltName's dNSName entries when the certificate has any, else
// the subject's common name; ASCII letters compare without case and "*"
// stands for exactly one label, only as the whole left-most label. Runs on
// the UI thread.
#pragma once

#include <cstdint>

// One pattern against one host name.
bool sp_HostMatchesPattern(const char* pattern, int32_t patternLength, const char* host);
// A DER X.509 certificate against a host; false for a null host, a
// certificate that does not parse, or no name that matches.
bool sp_CertificateNamesHost(const uint8_t* der, int32_t length, const char* host);
