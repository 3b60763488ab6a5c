// What the main program's forms and notices do, without a screen.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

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

// Tells the user that the database could not be read. True.
bool vDBReadError(Context& ctx, std::string_view programName);

}  // namespace practice
