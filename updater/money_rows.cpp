/*
 * Appends each doomed row to a copy table before marking it deleted, so an exception on the way
 * leaves the row in place. The copy table stays open under the keeper's own alias between
 * deletions, until the destructor closes it.
 */
#include "updater/money_rows.h"

#include "platform/files.h"
#include "runtime/context_core.h"
#include "updater/run_state.h"
#include "xbase/structure.h"

namespace updater {

MoneyRowKeeper::MoneyRowKeeper(runtime::Context& ctx, xb::WorkArea& area, std::string table)
    : ctx_(ctx), area_(area), table_(std::move(table)), alias_("kept_" + area.alias()) {}

MoneyRowKeeper::~MoneyRowKeeper() { ctx_.session.close(alias_); }

void MoneyRowKeeper::deleteRow(const std::string& why) {
  const uint32_t row = area_.recno();
  if (copyName_.empty()) {
    const std::string stamp = momentText(ctx_.clock.now(), "_%04d%02d%02d_%02d%02d%02d");
    platform::makeFolders(ctx_.folder(), "data\\save");
    // Two repairs of one table in the same second keep their rows apart.
    std::string name = "data\\save\\" + table_ + stamp;
    // The first name has no suffix; if it is taken, _2, _3 and so on are tried until one is free.
    for (int again = 2; ctx_.fileExists(name + ".dbf"); ++again) {
      name = "data\\save\\" + table_ + stamp + "_" + std::to_string(again);
    }
    xb::Structure structure;
    structure.fields.assign(area_.columns().begin(), area_.columns().end());
    ctx_.session.createFree(name, structure, alias_);
    copyName_ = name + ".dbf";
    // The values below are read from the current row, so the area must stand on it again.
    area_.goTo(row);
  }
  xb::FieldValues values;
  for (const xb::Column& column : area_.columns()) values.push_back({column.name, area_.get(column.name)});
  xb::WorkArea& copy = ctx_.session.area(alias_);
  copy.append(values);
  copy.unlock();
  logStep(ctx_, table_ + ": row " + std::to_string(row) + " deleted (" + why + "), kept in " + copyName_);
  area_.goTo(row);
  area_.markDeleted();
}

}  // namespace updater
