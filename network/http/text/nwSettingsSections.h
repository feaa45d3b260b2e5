// The sections of the settings store that the network component reads and
// writes its values in, one constant each, so that a section's name is
// written once. Constants only; no state.
#pragma once

constexpr const char* NW_SETTINGS_HTTP_HEADER = "HTTP_HEADER";
constexpr const char* NW_SETTINGS_HTTP_SETTING = "HTTP_SETTING";
constexpr const char* NW_SETTINGS_HTTP = "HTTP";
constexpr const char* NW_SETTINGS_COOKIE = "COOKIE";
