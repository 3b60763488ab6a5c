// Tests of spectacle jobs and contact-lens orders, supplier and drawing paths, a read-error notice, the bulk-bill work
// table, and the merge of a customer group's codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// --- The spectacle job on which `dp` stands ---

bool vDPJobHaveLens(Context& ctx);
bool vDPJobHaveFrameAndLens(Context& ctx);
bool vDPJobHaveFrameOrLens(Context& ctx);
// An open job: none of "CANCEL", "DISMANT", "PICKFR", "QUOTED" and "WAITDEP" ("PSG-NC" neither, in a practice
// without a country); with `checkFrameOrLens`, one that has a frame or a lens.
bool vSpChkStatus(Context& ctx, std::string_view status, bool checkFrameOrLens = false);
// Not "QUOTED", "CANCEL" or "DISMANT".
bool vDpStatusJob(std::string_view status);

// --- Contact-lens orders ---

// An order being made: "NOR", "EOR", "CAS", "LEN", "PC " or "PL ", and "TRI" and "TRL" for a trial. Codes are
// compared whole, with their blanks.
bool vO6Status(std::string_view status, bool trial = false);

// --- Forms of the main program ---

// Whether a form's tag names a spectacle consult form.
bool vSConsult(std::string_view formTag);

// What vDiscountValidate needs of a form with a discount reason.
struct DiscountForm {
  std::string reason;  // the reason box
  double frameDiscount = 0;
  double lensDiscount = 0;
  bool changed = false;                         // the form's changed flag
  bool enterQueued = false;                     // an Enter keystroke waits for the form
  std::function<void()> validateFrameDiscount;  // each box's own validation, run after it is set
  std::function<void()> validateLensDiscount;
};

// Takes the discounts of the reason from the code table into the form.
bool vDiscountValidate(Context& ctx, DiscountForm& form);

// --- Paths ---

// The supplier's ordering-system folder with a closing backslash; "C:\rxcon\" when it has none.
std::string vEOSPath(Context& ctx, std::string_view supplier);
// The file of a drawing: under Documents\Drawings\ of the program folder, else in the first location's image
// folder; empty when neither has it. Only a plain file name is looked for: a name with a folder, a drive or ".."
// gives an empty text.
std::string vImagePath(Context& ctx, std::string_view imageName);

// --- Notices and tables ---

// Tells the user that the database could not be read. True.
bool vDBReadError(Context& ctx, std::string_view programName);
// With `create`, makes the bulk-bill work table `vrbboth` afresh, empty. True.
bool vBBCursor(Context& ctx, bool create);
// In a practice of the company "ZRP", adds the customer group's codes that vCode lacks, and their amounts to codes
// that have none.
void AddZRPCode(Context& ctx);

}  // namespace practice
