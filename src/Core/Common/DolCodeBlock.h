#pragma once
// The DolCode block function, exposed so the tests can show that with its
// departures switched off the same structure is exactly DES.

#include <array>
#include <cstdint>

namespace vesk::dolcode {

struct Variant {
    bool ownBitOrder = true;   // bits numbered from the least significant bit of each byte
    bool ownExpansion = true;  // entry 26 of the expansion reads bit 18, not 17
    bool singleRegisterRotation = true;  // C||D rotated as one 56-bit word
};

using Block = std::array<std::uint8_t, 8>;
using RoundKeys = std::array<std::uint64_t, 16>;

RoundKeys makeRoundKeys(const Block& key, const Variant& variant = {});
Block encipherBlock(const Block& in, const RoundKeys& keys, const Variant& variant = {});
Block decipherBlock(const Block& in, const RoundKeys& keys, const Variant& variant = {});

}  // namespace vesk::dolcode
