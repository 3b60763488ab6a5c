// The prices and costs of the spectacle job on which `dp` stands.
#pragma once

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The job's price without GST: each part (frame with its discount, fitting, each lens with its share of the lens
// discount, hardening, coating, tint, other) taken out of its own GST percentage, and the sum less the job's discount
// percentage, unrounded. The lens discount goes to the lens that has a type, halved when both or neither have one.
// A part under a percentage of -100, which has no price without GST, counts as 0 and is told.
double vdpexprice(Context& ctx);

// Sets the job's prices and lens discounts to 0.
bool vDpChargeZero(Context& ctx);
// Sets the job's twelve lens and extra costs to 0.
bool vDpCostZero(Context& ctx);

}  // namespace practice
