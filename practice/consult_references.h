// The consult references: one series of numbers, 1 to 8,000,000, shared by consults, their spectacle sections,
// contact-lens consults and contact-lens orders, handed out by the counter `conref1` of a vDefault row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

inline constexpr int64_t kHighestConsultReference = 8000000;

// A number as a reference: right-aligned in 7 characters.
std::string consultReference(int64_t number);

// Where the next reference is taken and tested.
struct ReferenceSource {
  std::string_view kind;        // "" for a consult, "C6" for a contact-lens consult, "O6" for a contact-lens order
  std::string_view location;    // where the reference must be free
  std::string_view counterRow;  // the vDefault row whose counter hands it out
};

// The next reference of the series that the tables of the source's kind do not hold at its location, with the
// counter advanced past it. A counter of 0 or less, or above the highest reference, hands out 1. Empty when the
// counter's row was not locked in 10 attempts 0.01 seconds apart, or when the whole series is in use. The four
// consult tables are left on their rows and the selection is kept.
std::string nextConsultReference(Context& ctx, const ReferenceSource& source);

}  // namespace practice
