/*
 * Rebuilds `vrbboth` as an empty free table in the temporary directory, with the process id in its
 * file name so that two running programs do not share one. `va` is opened first because the order
 * number column takes its width from there.
 */
#include "practice/bulk_bill_table.h"

#include <unistd.h>
#include <filesystem>

#include "runtime/context_core.h"
#include "runtime/tables.h"

namespace practice {

bool vBBCursor(Context& ctx, bool create) {
  if (!create) return true;
  runtime::vopendb(ctx, "VA");
  const int orderWidth = ctx.session.area("va").column("orderno").length;
  // The alias is released before its files are deleted and before the table is created under the
  // same name.
  ctx.session.close("vrbboth");
  // A work table of this program alone, outside the practice's folders.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vrbboth_" + std::to_string(::getpid()) + ".dbf");
  // With an error code passed, a failed removal does not throw, so a first run without old files
  // goes on.
  std::error_code missing;
  for (const char* extension : {".dbf", ".fpt", ".cdx"}) {
    std::filesystem::remove(std::filesystem::path(file).replace_extension(extension), missing);
  }
  // Twelve characters with two decimals hold at most 999999999.99.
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

}  // namespace practice
