// Public suffixes ("co.uk", "github.io"): names under which unrelated sites
// register, as the newer of the system's public-suffix list and the one
// built into libpsl says. The list is read at the first question and kept
// for the process; it is only read afterwards, so any thread may ask. The
// cookie policy keeps Domain attributes off public suffixes with it, the
// certificate host names keep wildcards off them.
#pragma once

// Whether the domain (any case, without a trailing dot) is a public suffix;
// false for a null or empty domain, or when no list can be read.
bool nw_IsPublicSuffix(const char* domain);
