// The GST rate of a location and the factor that turns the GST of a GST-inclusive amount into the taxable amount.
// Every GST computation of the practice rules takes the rate from here.
#pragma once

#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// A stored rate as a fraction. The main program stores per cent (10 means 0.10); a value of 1 or less is taken as a
// fraction already. A rate that is not above 0 gives 0.
double gstFraction(double storedRate);

// The location's rate (its defaults row, the first row for a blank location) as a fraction. `de` keeps its row.
double vgstrate(Context& ctx, std::string_view location);

// (1 + rate) / rate for the location; 0 when it has no rate.
double gstFactor(Context& ctx, std::string_view location);

}  // namespace practice
