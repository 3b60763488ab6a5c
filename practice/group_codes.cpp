/*
 * Walks the group's table and merges it into the code table, matching rows by group and code.
 * Existing codes are changed only where their amount is 0, so prices already set survive.
 */
#include "practice/group_codes.h"

#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/records.h"
#include "runtime/tables.h"

namespace practice {

void AddZRPCode(Context& ctx) {
  const bool opened = runtime::vdefaultopen(ctx);
  const std::string company = words::key(ctx.session.area("de").text("company"));
  runtime::vdefaultclose(ctx, opened);
  if (company != "ZRP") return;

  runtime::vopendb(ctx, "CO");
  xb::WorkArea& co = ctx.session.area("co");
  co.setOrder("cocode");
  xb::WorkArea& group = ctx.session.use("ZRCode1", {.alias = "zrcode1", .mode = xb::OpenMode::Shared});
  const runtime::OnExit closeGroup(ctx, [&ctx] { ctx.session.close("zrcode1"); });
  for (group.goTop(); !group.eof(); group.skip()) {
    if (co.seek(xb::upper(group.text("group") + group.text("code")))) {
      if (co.number("amount") == 0 && group.number("amount") != 0) co.replace("amount", group.number("amount"));
      continue;
    }
    xb::FieldValues row;
    for (const xb::Column& column : group.columns()) {
      // Columns that `vCode` does not have are left out of the new row.
      if (co.hasField(column.name)) row.push_back({column.name, group.get(column.name)});
    }
    const int64_t key = runtime::vnxtnum(ctx, "PK");
    // The append names no area, so `co` must be the selected one, whatever was selected while the
    // key was taken.
    ctx.session.select("co");
    runtime::qkappend(ctx);
    co.replace(row);
    // This comes after the copy, so a key brought over from the group's row is replaced.
    co.replace("pkey", key);
    co.unlock();
  }
}

}  // namespace practice
