// Result codes of the secure transport (security/).
#pragma once

#include <cstdint>

constexpr uint32_t SP_OK = 0x40600000u;
constexpr uint32_t SP_FAIL = 0x80600000u;
// Would block: retry on the next event from below.
constexpr uint32_t SP_WOULD_BLOCK = 0x80660400u;
// Any of these bits in a failed step's code means "would block".
constexpr uint32_t SP_BLOCK_BITS = 0x60400u;
// The component's answers.
constexpr uint32_t SP_E_NO_CLASS = 0x80500000u;
constexpr uint32_t SP_REGISTER_OK = 0x40100000u;
// The layer-type query of the test-suite object.
constexpr uint32_t SP_E_NO_LAYER = 0x80100000u;
// The certificate prompt's answers to the message box's notifications.
constexpr uint32_t SP_PROMPT_HANDLED = 0x40620100u;
constexpr uint32_t SP_PROMPT_E_NO_PROMPT = 0x80620100u;
