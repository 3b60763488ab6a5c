/*
 * Answers yes-or-no questions about jobs, orders and forms, looks up discounts and folders, and
 * prepares two kinds of table data: an empty work table and the codes of one customer group. The
 * job tests read the row on which `dp` stands and move nothing, so the caller must have placed it.
 * The functions that look up a discount or a path put the caller's selected work area back; the
 * two that prepare tables do not.
 */
#include "practice/record_tests.h"

#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace practice {

using runtime::padToField;
using words::isOneOf;

namespace {

// A lone "-" in the field stands for no frame, just as an empty field does.
bool hasFrame(const xb::WorkArea& dp) {
  const std::string frame = dp.trimmed("framenum");
  return !frame.empty() && frame != "-";
}

// One filled lens type is enough; the job need not have both.
bool hasLens(const xb::WorkArea& dp) { return !dp.trimmed("rlentype").empty() || !dp.trimmed("llentype").empty(); }

}  // namespace

bool vDPJobHaveLens(Context& ctx) { return hasLens(ctx.session.area("dp")); }

bool vDPJobHaveFrameAndLens(Context& ctx) {
  const xb::WorkArea& dp = ctx.session.area("dp");
  return hasFrame(dp) && hasLens(dp);
}

bool vDPJobHaveFrameOrLens(Context& ctx) {
  const xb::WorkArea& dp = ctx.session.area("dp");
  return hasFrame(dp) || hasLens(dp);
}

bool vSpChkStatus(Context& ctx, std::string_view status, bool checkFrameOrLens) {
  const std::string wanted = words::key(status);
  // "PSG-NC" passes only when the program has a country set. The row in `dp` is looked at last,
  // and only when the caller asks for it.
  if (words::trimView(ctx.scountry_).empty() && wanted == "PSG-NC") return false;
  if (isOneOf(wanted, {"CANCEL", "DISMANT", "PICKFR", "QUOTED", "WAITDEP"})) return false;
  return !checkFrameOrLens || vDPJobHaveFrameOrLens(ctx);
}

// Less strict than vSpChkStatus: "PICKFR" and "WAITDEP" pass here.
bool vDpStatusJob(std::string_view status) { return !isOneOf(words::key(status), {"QUOTED", "CANCEL", "DISMANT"}); }

bool vO6Status(std::string_view status, bool trial) {
  // The two-letter codes are listed with a trailing blank, three characters like the others, and
  // the status is not trimmed here.
  return isOneOf(status, {"NOR", "EOR", "CAS", "LEN", "PC ", "PL "}) || (trial && isOneOf(status, {"TRI", "TRL"}));
}

bool vSConsult(std::string_view formTag) {
  return isOneOf(formTag, {"spectacle1", "spectacle2", "spectacle3", "spectacle9", "specshort"});
}

bool vDiscountValidate(Context& ctx, DiscountForm& form) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  // An unknown reason leaves the form untouched and still returns true, so the result does not
  // tell whether a discount was found.
  if (!co.seek(xb::upper(padToField(co, "group", "DD") + padToField(co, "code", words::trimView(form.reason))))) {
    return true;
  }
  const double frame = co.number("amount1");
  const double lens = co.number("amount");
  // One amount other than 0 is enough to overwrite both discounts: 0 for the frame and 15 for the
  // lens sets the frame discount to 0. When both are 0 the form keeps its discounts, but is still
  // marked as changed below. The frame's check runs before the lens discount is set.
  if (frame != 0 || lens != 0) {
    form.frameDiscount = frame;
    if (form.validateFrameDiscount) form.validateFrameDiscount();
    form.lensDiscount = lens;
    if (form.validateLensDiscount) form.validateLensDiscount();
  }
  form.enterQueued = true;
  form.changed = true;
  return true;
}

std::string vEOSPath(Context& ctx, std::string_view supplier) {
  const auto selection = runtime::keepSelection(ctx);
  runtime::vopendb(ctx, "SU");
  xb::WorkArea& su = ctx.session.area("su");
  su.setOrder("suppcode");
  std::string path;
  if (su.seek(xb::upper(runtime::xpad(supplier, 3)))) path = su.trimmed("eospath");
  // The default serves both a supplier that is not found and one without a path. The backslash is
  // added after it, so callers can append a file name directly; a path of a single character stays
  // as it is.
  if (path.empty()) path = "C:\\rxcon";
  if (path.size() > 1 && path.back() != '\\') path += '\\';
  return path;
}

std::string vImagePath(Context& ctx, std::string_view imageName) {
  const std::string name(words::trimView(imageName));
  // A name that could reach another folder, or a drive, is no drawing of ours.
  if (!platform::isPlainFileName(name) || name.find(':') != std::string::npos) return {};
  const std::string drawing = "Documents\\Drawings\\" + name;
  // The practice's own drawings come first; the image folder from the defaults is tried only when
  // the file is not there.
  if (ctx.fileExists(drawing)) return runtime::qkcurrentpath(ctx) + drawing;

  const auto selection = runtime::keepSelection(ctx);
  const bool opened = runtime::vdefaultopen(ctx);
  const std::string folder = runtime::qkPath(ctx.session.area("de").text("imagepath"));
  runtime::vdefaultclose(ctx, opened);
  if (folder.empty()) return {};
  // With an error code the test does not throw: a folder that cannot be reached gives an empty
  // path, like a missing file.
  std::error_code unreadable;
  if (!std::filesystem::is_regular_file(ctx.path(folder + name), unreadable)) return {};
  return folder + name;
}

bool vDBReadError(Context& ctx, std::string_view programName) {
  ctx.notifier.show(std::string(programName) + " - there is a problem in reading the Quorlex Database!" + "\r" +
                    "Please exit out of the Quorlex program and then start again.");
  return true;
}

bool vBBCursor(Context& ctx, bool create) {
  if (!create) return true;
  runtime::vopendb(ctx, "VA");
  // The width is taken from the bill table, so that `order_no` can hold any order number a bill
  // has.
  const int orderWidth = ctx.session.area("va").column("orderno").length;
  // The table must be closed before its files are removed below. Files that do not exist are no
  // error there.
  ctx.session.close("vrbboth");
  // A work table of this program alone, outside the practice's folders.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vrbboth_" + std::to_string(::getpid()) + ".dbf");
  std::error_code missing;
  for (const char* extension : {".dbf", ".fpt", ".cdx"}) {
    std::filesystem::remove(std::filesystem::path(file).replace_extension(extension), missing);
  }
  const auto number = [](const char* name) {
    return xb::Field{.name = name, .type = 'N', .length = 12, .decimals = 2};
  };
  const auto text = [](const char* name, int length) { return xb::Field{.name = name, .type = 'C', .length = length}; };
  const xb::Structure structure{{
      {.name = "paid", .type = 'L'},
      text("paid1", 3),
      {.name = "date", .type = 'D'},
      {.name = "servicedat", .type = 'D'},
      text("provider", 4),
      text("order_no", orderWidth),
      text("refnum", 7),
      text("name", 32),
      text("payref", 9),
      text("accnum", 8),
      {.name = "ipos", .type = 'N', .length = 2},
      number("amount"),
      number("taxamt"),
      number("paidamt"),
      number("taxdue"),
      text("item_no", 80),
      number("taxable"),
      number("nontaxable"),
      text("claimid", 6),
      text("location", 3),
      text("item_no2", 180),
      text("nhi", 20),
  }};
  ctx.session.createFree(file.string(), structure, "vrbboth");
  return true;
}

void AddZRPCode(Context& ctx) {
  const bool opened = runtime::vdefaultopen(ctx);
  const std::string company = words::key(ctx.session.area("de").text("company"));
  runtime::vdefaultclose(ctx, opened);
  if (company != "ZRP") return;

  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  xb::WorkArea& group = ctx.session.use("ZRCode1", {.alias = "zrcode1", .mode = xb::OpenMode::Shared});
  // Closes the table however the function is left, also when a step in the loop throws.
  const runtime::OnExit closeGroup(ctx, [&ctx] { ctx.session.close("zrcode1"); });
  for (group.goTop(); !group.eof(); group.skip()) {
    // A code that exists keeps its fields, except that an amount of 0 is filled from the group's
    // row: 0 and 25 give 25, while 10 and 25 stay 10.
    if (co.seek(xb::upper(group.text("group") + group.text("code")))) {
      if (co.number("amount") == 0 && group.number("amount") != 0) co.replace("amount", group.number("amount"));
      continue;
    }
    xb::FieldValues row;
    // Only columns that both tables have are copied, so the two structures may differ.
    for (const xb::Column& column : group.columns()) {
      if (co.hasField(column.name)) row.push_back({column.name, group.get(column.name)});
    }
    const int64_t key = runtime::vnxtnum(ctx, "PK");
    // qkappend is given no table and adds to the selected one, so `co` is selected right before
    // it, after the key has been drawn.
    ctx.session.select("co");
    runtime::qkappend(ctx);
    co.replace(row);
    // Written after the copied row, so that the new key replaces any `pkey` that came from the
    // group's table.
    co.replace("pkey", key);
    co.unlock();
  }
}

}  // namespace practice
