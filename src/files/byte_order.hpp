/*
 * Fields are put together from single bytes by shifts, so they need no alignment and no knowledge
 * of the host's order. The signed and float forms reuse the 32-bit pair or keep the bits
 * unchanged. Indexing is unchecked: the caller must ensure that the field lies inside the span.
 */
#pragma once
// Little-endian fields of the binary record files, whatever the byte order of the host.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace files {

inline std::uint32_t load_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::int16_t load_i16(std::span<const std::uint8_t> b, std::size_t at) {
  // Bytes FF FF form 65535, which the signed cast turns into -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}
inline std::int32_t load_i32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(load_u32(b, at));
}
// The bits are reinterpreted, not converted: 00 00 80 3F gives 1.0.
inline float load_f32(std::span<const std::uint8_t> b, std::size_t at) { return std::bit_cast<float>(load_u32(b, at)); }

inline void store_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
// The low 16 bits of an INTEGER.
inline void store_i16(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
  // Higher bits are dropped: 70000 is stored as 70 11, which is 4464.
  const auto u = static_cast<std::uint32_t>(v);
  b[at] = static_cast<std::uint8_t>(u);
  b[at + 1] = static_cast<std::uint8_t>(u >> 8);
}
inline void store_i32(std::span<std::uint8_t> b, std::size_t at, std::int32_t v) {
  store_u32(b, at, static_cast<std::uint32_t>(v));
}
inline void store_f32(std::span<std::uint8_t> b, std::size_t at, float v) { store_u32(b, at, std::bit_cast<std::uint32_t>(v)); }

}  // namespace files
