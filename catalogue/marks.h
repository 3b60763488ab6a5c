// The marks that tell new supplier products from those the practice has taken up, and the newest lens dates of the
// laboratories. They follow the merges of the lens, frame, contact-lens and accessory catalogues: a row is marked
// "No" when the practice has something of its own that stands for it, "Yes" otherwise. A mark that is right already
// is not written again. The location is the 3-character code.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace catalogue {

// `isnewlens` of vLenDatatr against the lens codes, and for supplementary entries ("SUPPL") the codes of group "LE".
void UpdateVLensData(runtime::Context& ctx);
// `isnewcl` of vmclt against the contact-lens codes, and for extras the codes of group "CU" or "CO".
void UpdateVCLData(runtime::Context& ctx);
// `isnewfr` of vmframet against the frames, every location's rows against that location's frames.
void UpdateVFrameData(runtime::Context& ctx, const std::string& location);
// `isnewacc` of vmsundryt against the products.
void UpdateVACCData(runtime::Context& ctx, const std::string& location);
// For each supplier of the lens catalogue, its newest `suputdate` into `lensmxdate` of the location's laboratories of
// that supplier.
void UpdateSupplierLensDate(runtime::Context& ctx, const std::string& location);

}  // namespace catalogue
