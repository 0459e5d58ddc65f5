// Reading and writing variables by code.
#include "core/variables.h"

#include <algorithm>
#include <cstdlib>

#include "core/report.h"
#include "kit/encoding.h"

namespace velt::core {

// Maps one flat variable code onto the bank arrays of the global vars. readVar and writeVar pick
// the bank by code range and subtract its base, and readOperand adds literal constants above the
// readable codes. Any code outside the listed ranges is reported through outOfRange instead of
// indexing an array.
Banks vars;

namespace {
// Callers return after the report: reads give 0 and writes give 1.
void outOfRange() { reportError(kReportRuntime, kit::toCp932("変数範囲外エラー")); }
}  // namespace

int32_t readVar(int code) {
  if (code >= 0 && code < 10000) return vars.V[code];
  if (code >= 10000 && code < 40000) return vars.B[code - 10000];
  // F and E are bit arrays, so code 40013 reads bit 13 & 7 = 5 of byte 13 >> 3 = 1 of F, giving 0
  // or 1.
  if (code >= 40000 && code < 50000) return testBit(vars.F.data(), code - 40000);
  if (code >= 50000 && code < 51000) return testBit(vars.E.data(), code - 50000);
  if (code >= 51000 && code < 52000) return vars.D[code - 51000];
  if (code >= 52000 && code < 53000) return vars.R[code - 52000];
  if (code >= 53000 && code < 54000) return vars.S[code - 53000];
  if (code >= 54000 && code < 55000) return vars.L[code - 54000];
  if (code >= 55000 && code < 55100) return vars.G[code - 55000];
  // These codes are random draws: 55106 gives rand() % 6, which is 0..5, and 55101 always gives 0.
  // Code 55100 itself falls through to the error.
  if (code >= 55101 && code < 57000) return std::rand() % (code - 55100);
  outOfRange();
  return 0;
}

int32_t readOperand(int code) {
  if (code >= 0 && code < 55100) return readVar(code);
  if (code >= 55100 && code < 65100) return code - 55100;
  outOfRange();
  return 0;
}

int writeVar(int code, int32_t value) {
  if (code >= 0 && code < 10000) {
    // Only the low 16 bits are kept, so 70000 is stored as 4464; L below is cut the same way.
    vars.V[code] = static_cast<int16_t>(value);
  } else if (code >= 10000 && code < 40000) {
    // B cannot be assigned by a script.
  } else if (code >= 40000 && code < 50000) {
    setBit(vars.F.data(), code - 40000, value != 0);
  } else if (code >= 50000 && code < 51000) {
    // E bits can only be turned on here; writing 0 leaves the bit unchanged, while F above clears
    // on 0.
    if (value != 0) setBit(vars.E.data(), code - 50000, true);
  } else if (code >= 51000 && code < 52000) {
    vars.D[code - 51000] = value;
  } else if (code >= 52000 && code < 53000) {
    vars.R[code - 52000] = value;
  } else if (code >= 53000 && code < 54000) {
    vars.S[code - 53000] = value;
  } else if (code >= 54000 && code < 55000) {
    vars.L[code - 54000] = static_cast<int16_t>(value);
  } else if (code >= 55000 && code < 55200) {
    vars.G[code - 55000] = value;
  } else {
    outOfRange();
    return 1;
  }
  return 0;
}

void resetAllBanks() { vars = Banks{}; }

void resetGameBanks() {
  vars.V.fill(0);
  std::fill(vars.B.begin(), vars.B.begin() + 20000, uint8_t{0});
  vars.F.fill(0);
  vars.D.fill(0);
  vars.R.fill(0);
  vars.S.fill(0);
  vars.L.fill(0);
}

}  // namespace velt::core
