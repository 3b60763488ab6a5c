/*
 * Sets rows aside before they are deleted. The first deletion creates a free table under an alias
 * of its own, later ones append to it, and the destructor closes it. Copying and logging come
 * before the deletion mark, so an exception on the way leaves the source row unmarked.
 */
#include "updater/kept_rows.h"

#include "platform/files.h"
#include "runtime/context_core.h"
#include "runtime/text.h"
#include "updater/repair_tools.h"
#include "updater/run_state.h"

namespace updater {

RowKeeper::RowKeeper(runtime::Context& ctx, xb::WorkArea& area, std::string table)
    : ctx_(ctx), area_(area), table_(std::move(table)), alias_("kept_" + area.alias()) {}

RowKeeper::~RowKeeper() { ctx_.session.close(alias_); }

void RowKeeper::deleteRow(const std::string& why) {
  const uint32_t row = area_.recno();
  const xb::FieldValues values = rowValues(area_);
  if (copyName_.empty()) {
    const std::string stamp = runtime::momentText(ctx_.clock.now(), "_%04d%02d%02d_%02d%02d%02d");
    platform::makeFolders(ctx_.folder(), "data\\save");
    // Two keepers of one table in the same second keep their rows apart.
    std::string name = "data\\save\\" + table_ + stamp;
    for (int again = 2; ctx_.fileExists(name + ".dbf"); ++again) {
      name = "data\\save\\" + table_ + stamp + "_" + std::to_string(again);
    }
    ctx_.session.createFree(name, freeStructureOf(area_), alias_);
    copyName_ = name + ".dbf";
  }
  xb::WorkArea& copy = ctx_.session.area(alias_);
  copy.append(values);
  copy.unlock();
  logStep(ctx_, table_ + " record " + std::to_string(row) + " " + why + ", kept in " + copyName_);
  ctx_.session.select(area_.alias());
  // Back to the row number taken at the start, so that the mark falls on the row that was copied,
  // wherever the area stands by now.
  area_.goTo(row);
  area_.markDeleted();
}

}  // namespace updater
