// Numbers in the games' text data files ("_system", "_sys_mes", "_MAP", "SELTREE", the rule
// files): read the way the engine always read them.
#pragma once

#include <climits>
#include <string_view>

namespace velt::core {

// Decimal with an optional '-', up to the first non-digit; anything else reads as 0. Digits
// past INT_MAX hold it there, so a hostile value stays finite.
inline int dataNumber(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace velt::core
