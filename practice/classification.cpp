/*
 * Decides which running sum in `Categories` receives a patient line's amount, by an ordered chain
 * of tests in which the first answer wins. `vviamttype3` drives the chain: it turns bulk-bill
 * kinds away, then asks about the payment kind, the item number, the product code and the groups
 * stored with them. The two rule tables map a group to a `Put`, and the `put` lambda does the
 * adding. Seek helpers leave their work area on the row found, so a caller reads fields from it
 * straight afterwards and holds `keepSelection` around the call.
 */
#include "practice/classification.h"

#include <optional>
#include <span>

#include "practice/records.h"
#include "practice/words.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;
using words::beginsWith;
using words::isOneOf;

namespace {

// Where a line's amount goes.
enum class Put { Nothing, Sundry, Sunglasses, Consultation, ContactLenses, Frames, Misc, FramesOrSunglasses };

// A default `Match` has kind `None` and holds for no group, which is why a rule written without
// `unless` excludes nothing.
struct Match {
  enum Kind { None, Is, BeginsWith } kind = None;
  std::string_view word;

  bool holds(std::string_view group) const {
    return kind == Is ? group == word : kind == BeginsWith && beginsWith(group, word);
  }
};

// A group that matches (and is long enough, and does not match `unless`) puts the amount where the rule says.
struct Rule {
  Match match;
  Put put;
  size_t minLength = 0;
  Match unless = {};

  // For example, "CLIPON" is long enough and begins with "CL", but the last item rule's `unless`
  // of "CLIP" turns it down, so that group goes on to the later tests.
  bool holds(std::string_view group) const {
    return group.size() >= minLength && match.holds(group) && !unless.holds(group);
  }
};

// The group of the product sold on a stock line; any group that none names is a sundry.
constexpr Rule kProductGroups[] = {
    {{Match::BeginsWith, "LENS"}, Put::Nothing},
    {{Match::Is, "CL"}, Put::ContactLenses},
    {{Match::Is, "CLENS"}, Put::ContactLenses},
    {{Match::Is, "CLENSES"}, Put::ContactLenses},
    {{Match::BeginsWith, "FRAME"}, Put::Frames},
    {{Match::BeginsWith, "SUN"}, Put::Sunglasses, 3, {Match::Is, "SUNDRY"}},
};

// The group of the fee item of a line with an item number; a group that none names goes on to the later tests.
constexpr Rule kItemGroups[] = {
    {{Match::Is, "FRAME"}, Put::FramesOrSunglasses},
    {{Match::BeginsWith, "SUNGLASS"}, Put::Sunglasses},
    {{Match::Is, "SPEC"}, Put::Nothing},
    {{Match::Is, "CL"}, Put::ContactLenses},
    {{Match::BeginsWith, "MISC"}, Put::Misc, 3},
    {{Match::BeginsWith, "CON"}, Put::Consultation, 3},
    {{Match::Is, "SUNDRY"}, Put::Sundry, 3},
    {{Match::BeginsWith, "LEN"}, Put::Nothing, 3},
    {{Match::BeginsWith, "CL"}, Put::ContactLenses, 3, {Match::BeginsWith, "CLIP"}},
};

// Null means that no rule holds; a rule with `Put::Nothing` is a real answer and ends the search.
// The pointer refers to an element of the table passed in, not to `group`, so it outlives a
// temporary group text.
const Rule* firstRule(std::span<const Rule> rules, std::string_view group) {
  for (const Rule& rule : rules) {
    if (rule.holds(group)) return &rule;
  }
  return nullptr;
}

// Stands `co` on the code of a group; true when found.
bool seekCode(Context& ctx, std::string_view group, std::string_view code) {
  // Opening may move the selection, so callers hold `keepSelection`.
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  // Both parts are padded to their field widths, so the code starts at the same offset in the key
  // however short the group is.
  return co.seek(xb::upper(padToField(co, "group", group) + padToField(co, "code", code)));
}

// The fee item of a type and number, with `it` on it.
bool seekItem(Context& ctx, std::string_view type, std::string_view item) {
  runtime::vopendb(ctx, "IT");
  xb::WorkArea& it = ctx.session.area("it");
  // No order is set here: the seek uses the one `it` has after `vopendb`. The type takes exactly
  // four places in the key, ahead of the item number.
  return it.seek(xb::upper(runtime::xpad(type, 4) + padToField(it, "itemno", item)));
}

std::string frameItemCode(Context& ctx, std::string_view location) {
  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx, location);
  // The code is copied out before `vdefaultclose`, since `de` may no longer be open after it.
  std::string code = words::key(ctx.session.area("de").text("frameitem"));
  runtime::vdefaultclose(ctx, opened);
  return code;
}

bool isContactLensCode(Context& ctx, std::string_view code) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "CL");
  xb::WorkArea& cl = ctx.session.area("cl");
  cl.setOrder("clcode");
  return cl.seek(xb::upper(padToField(cl, "clcode", code)));
}

// The product's group, trimmed and in capitals; nothing for a code that is no product.
std::optional<std::string> productGroup(Context& ctx, std::string_view code) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "PR");
  xb::WorkArea& pr = ctx.session.area("pr");
  pr.setOrder("product");
  // No value means there is no product row; a product whose group is blank gives an empty text
  // instead. Callers can tell the two apart.
  if (!pr.seek(xb::upper(padToField(pr, "prodcode", code)))) return std::nullopt;
  return words::key(pr.text("group"));
}

// Same test as the "SUN" rule in `kProductGroups`; change both together, or `vIsSunGlass` and the
// product rules will disagree about a group.
bool isSunglassGroup(std::string_view group) {
  return group.size() >= 3 && beginsWith(group, "SUN") && group != "SUNDRY";
}

void log(Context& ctx, const std::string& text) {
  if (ctx.oquorlex_) ctx.oquorlex_->LogMsg(text, 3);
}

}  // namespace

std::string vitemgroup(Context& ctx, std::string_view item, std::string_view paidBy, std::string* itemType) {
  const auto selection = runtime::keepSelection(ctx);
  const std::string type = vaitemalias(ctx, paidBy);
  std::string group;
  // The type comes from `vaitemalias`, not directly from `paidBy`. When the item is missing under
  // PF, PL, PC or PS, it is sought once more under the general type "P"; whichever seek succeeds
  // leaves `it` on the row read next.
  if (seekItem(ctx, type, item) ||
      (isOneOf(words::trimView(type), {"PF", "PL", "PC", "PS"}) && seekItem(ctx, "P", item))) {
    group = words::key(ctx.session.area("it").text("group"));
  }
  // An item found with a blank group gives an empty type, just as a missing item does.
  if (itemType) {
    *itemType = group.empty() ? "" : beginsWith(group, "FRAME") ? "F" : beginsWith(group, "CL") ? "C" : "L";
  }
  return group;
}

bool vIsSunGlass(Context& ctx, std::string_view code) {
  if (words::trimView(code).empty()) return false;
  {
    // The inner block restores the selection before the product lookup starts. A frame that is
    // found but not marked "S" does not settle the matter: the code is then tried as a product.
    const auto selection = runtime::keepSelection(ctx);
    runtime::vopendb(ctx, "FR");
    xb::WorkArea& fr = ctx.session.area("fr");
    fr.setOrder("frrefnum");
    if (fr.seek(runtime::xpad(code, 15)) && fr.text("framegroup") == "S") return true;
  }
  const std::optional<std::string> group = productGroup(ctx, runtime::xpad(code, 15));
  return group && isSunglassGroup(*group);
}

bool vIsConsult(Context& ctx, std::string_view item, std::string_view paidBy) {
  const auto selection = runtime::keepSelection(ctx);
  // Either code group is enough, and the fee item table is read only when both fail. Here `paidBy`
  // is used as the item type as it stands, without `vaitemalias`.
  if (seekCode(ctx, "CT", item) || seekCode(ctx, "6T", item)) return true;
  return seekItem(ctx, paidBy, item) && beginsWith(words::key(ctx.session.area("it").text("group")), "CONS");
}

bool vIsClens2(Context& ctx, std::string_view item) {
  const auto selection = runtime::keepSelection(ctx);
  return seekItem(ctx, "P", item) && isOneOf(words::key(ctx.session.area("it").text("group")), {"CLENS", "CL"});
}

bool vIsBulkBill(Context& ctx, std::string_view paidBy) {
  const auto selection = runtime::keepSelection(ctx);
  return seekCode(ctx, "BB", paidBy);
}

std::string vBBPatRebate(Context& ctx, std::string_view paidBy, xb::Date billDate) {
  const auto selection = runtime::keepSelection(ctx);
  if (!seekCode(ctx, "BB", paidBy)) return " ";
  const xb::WorkArea& co = ctx.session.area("co");
  const xb::Date from = co.date("codate");
  const xb::Date to = co.date("codate2");
  // Without a start date the flag applies on any date, even if an end date is set. With one, both
  // ends count: for 1 to 31 March, a bill of 31 March gets the flag and one of 1 April gets a
  // blank. An empty end date leaves the period open.
  if (from.empty() || (billDate >= from && (to.empty() || billDate <= to))) return co.text("coflag").substr(0, 1);
  return " ";
}

bool vviamttype3(Context& ctx, std::string_view location, std::string_view paidBy, std::string_view code,
                 std::string_view item, double amount, Categories& categories) {
  // `by` and `itemNumber` serve the comparisons below; the table lookups are given the caller's
  // original texts.
  const std::string by = words::key(paidBy);
  const std::string itemNumber = words::key(item);
  const std::string quoted =
      "sBy='" + std::string(paidBy) + "' sCode='" + std::string(code) + "' Item='" + std::string(item) + "'";
  log(ctx, "vVIAmtType2 0 : " + quoted);
  // Leaves before anything is added, so `categories` is unchanged whenever the result is false.
  if (vIsBulkBill(ctx, paidBy)) return false;

  const auto put = [&](Put where) {
    // Settled before the switch, so the last case is never reached with an amount; it is there to
    // keep the switch complete.
    if (where == Put::FramesOrSunglasses) where = vIsSunGlass(ctx, code) ? Put::Sunglasses : Put::Frames;
    switch (where) {
      case Put::Nothing:
        break;
      case Put::Sundry:
        categories.sundry += amount;
        break;
      case Put::Sunglasses:
        categories.sunglasses += amount;
        break;
      case Put::Consultation:
        categories.consultation += amount;
        break;
      case Put::ContactLenses:
        categories.contactLenses += amount;
        break;
      case Put::Frames:
        categories.frames += amount;
        break;
      case Put::Misc:
        categories.misc += amount;
        break;
      case Put::FramesOrSunglasses:
        break;
    }
  };
  const std::string frameItem = frameItemCode(ctx, location);
  // Evaluated only when called: the group lookup is skipped if the number already equals the
  // location's frame item.
  const auto isFrameItem = [&] { return itemNumber == frameItem || vitemgroup(ctx, item, "P") == "FRAME"; };

  // Kind "PS" is decided entirely in this branch. The specific tests come first, because the
  // product group is only consulted for a code that none of them claims.
  if (by == "PS") {
    if (isContactLensCode(ctx, code)) {
      put(Put::ContactLenses);
    } else if (beginsWith(itemNumber, "SUNGLASS") || vIsSunGlass(ctx, code)) {
      put(Put::Sunglasses);
    } else if (isFrameItem()) {
      // Plain `Frames` is enough here, since the sunglass test has already failed for this code.
      put(Put::Frames);
    } else if (const std::optional<std::string> group = productGroup(ctx, xb::upper(code)); !group) {
      put(Put::Sundry);
    } else {
      log(ctx, "vVIAmtType2 : " + quoted + " sItemgroup='" + *group + "'");
      // "LENSES" finds a rule with `Put::Nothing` and adds nothing, whereas "SUNDRY" is excluded
      // from the "SUN" rule, finds no rule and is added to sundry.
      const Rule* rule = firstRule(kProductGroups, *group);
      put(rule ? rule->put : Put::Sundry);
    }
    return true;
  }
  if (!itemNumber.empty()) {
    if (beginsWith(itemNumber, "SUNGLASS")) {
      put(Put::Sunglasses);
      return true;
    }
    // This lookup uses the line's own payment kind, while the later ones use "P". A group such as
    // "SPEC" stops here with nothing added; an empty or unlisted group falls through.
    if (const Rule* rule = firstRule(kItemGroups, vitemgroup(ctx, item, paidBy))) {
      put(rule->put);
      return true;
    }
  }
  if (by == "PC") {
    put(Put::ContactLenses);
    return true;
  }
  // Whether the amount is for a frame or for sunglasses is then decided by `code`, inside `put`.
  if (by == "PF" || isFrameItem()) {
    put(Put::FramesOrSunglasses);
    return true;
  }
  if (isOneOf(by, {"P", "", "PL"})) {
    if (vIsConsult(ctx, item)) {
      put(Put::Consultation);
    } else if (vIsClens2(ctx, item)) {
      put(Put::ContactLenses);
    } else if (const std::string group = vitemgroup(ctx, item, "P");
               by == "PL" || beginsWith(group, "LEN") || beginsWith(group, "SPEC")) {
      // A "PL" line reaches a sum here only as a consultation or contact lens; otherwise its
      // amount stays in the remainder.
      put(Put::Nothing);
    } else {
      // The exact group "FRAME" was caught by `isFrameItem`, so this catches longer ones such as
      // "FRAMES". All else goes to misc, including an item that was not found, whose group is
      // empty.
      put(beginsWith(group, "FRAME") ? Put::Frames : Put::Misc);
    }
  }
  // Any other payment kind arrives here with nothing added and still gives true.
  return true;
}

}  // namespace practice
