// The ten variable banks that scripts and the engine share, addressed by variable code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velt::core {

// Variable codes: one number space over all banks.
constexpr int kCodeV = 0, kCodeB = 10000, kCodeF = 40000, kCodeE = 50000, kCodeD = 51000,
              kCodeR = 52000, kCodeS = 53000, kCodeL = 54000, kCodeG = 55000, kCodeQ = 55100;

constexpr int kReadMarkCount = 524288;
constexpr int kSeenFlagCount = 16384;

// V, B, F, D, R, S, L belong to one game (saved with it); E, G, read marks and seen flags to
// the player's installation (saved with the system data). Wiped: per bank by GAMEINIT and
// by the game-state reset; E, G, marks and flags never during a run.
struct Banks {
  std::array<int16_t, 10000> V{};
  std::array<uint8_t, 30000> B{};
  std::array<uint8_t, 10000 / 8> F{};
  std::array<uint8_t, 1000 / 8> E{};
  std::array<int32_t, 1000> D{};
  std::array<int32_t, 1000> R{};
  std::array<int32_t, 1000> S{};
  std::array<int16_t, 1000> L{};
  std::array<int32_t, 200> G{};
  std::array<uint8_t, kReadMarkCount / 8> readMarks{};
  std::array<uint8_t, kSeenFlagCount / 8> seenFlags{};
};
extern Banks vars;

// Engine state kept in the S and G banks, by number.
inline int32_t& S(int n) { return vars.S[static_cast<size_t>(n)]; }
inline int32_t& G(int n) { return vars.G[static_cast<size_t>(n)]; }

inline bool testBit(const uint8_t* bits, int n) { return (bits[n >> 3] >> (n & 7)) & 1; }
inline void setBit(uint8_t* bits, int n, bool on) {
  if (on)
    bits[n >> 3] |= static_cast<uint8_t>(1 << (n & 7));
  else
    bits[n >> 3] &= static_cast<uint8_t>(~(1 << (n & 7)));
}

// read variable: the value of any code; out-of-range codes report and give 0.
int32_t readVar(int code);
// read operand: as readVar up to G; 55100..65099 give the constant code - 55100.
int32_t readOperand(int code);
// write variable: 0, or 1 after reporting an out-of-range code.
int writeVar(int code, int32_t value);

// Every bank to 0 (a new engine life; tests).
void resetAllBanks();

// The banks a new game starts from (GAMEINIT): V, F, D, R, S, L and B0..B19999 to 0. E, G,
// the read marks, the seen flags and B20000.. are kept.
void resetGameBanks();

}  // namespace velt::core
