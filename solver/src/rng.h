#pragma once

#include <cstdint>

namespace dravon {

// xoshiro256** seeded through splitmix64. Our own generator rather than <random>: the
// standard distributions may differ between library versions, and a run must be
// reproducible from its seed alone.
struct Rng {
  std::uint64_t state[4];
};

inline std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline Rng make_rng(std::uint64_t seed) {
  Rng rng{};
  for (std::uint64_t& word : rng.state) {
    word = splitmix64(seed);
  }
  return rng;
}

inline std::uint64_t rotate_left(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

inline std::uint64_t next_u64(Rng& rng) {
  std::uint64_t* s = rng.state;
  const std::uint64_t result = rotate_left(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotate_left(s[3], 45);
  return result;
}

// Uniform in [0, bound) for 0 < bound < 2^31; the multiply-shift keeps the bias below
// anything a search could notice and avoids a division.
inline int uniform_int(Rng& rng, int bound) {
  const std::uint64_t high = next_u64(rng) >> 32;
  return static_cast<int>((high * static_cast<std::uint64_t>(bound)) >> 32);
}

// Uniform in [0, 1).
inline double uniform_unit(Rng& rng) {
  return static_cast<double>(next_u64(rng) >> 11) * 0x1.0p-53;
}

}  // namespace dravon
