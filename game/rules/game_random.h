// The game's own pseudo-random source for the rules: small, seedable, and copyable, so that a
// saved floor carries the source's state with it.
#pragma once

#include <cstdint>
#include <random>

class GameRandom {
 public:
  explicit GameRandom(uint32_t seed = 1) : engine_(seed) {}
  void seed(uint32_t seed) { engine_.seed(seed); }
  // A non-negative number, as the rules' random source gives it.
  int operator()() { return static_cast<int>(engine_()); }
  friend bool operator==(const GameRandom&, const GameRandom&) = default;

 private:
  // The minimal standard generator: one 32-bit word of state, the same numbers on every
  // platform, all below 2^31.
  std::minstd_rand engine_;
};
