/*
 * Works through the schema's list of reindex blocks in order and gives each table that is due and
 * present a fresh set of index tags. SorvekXX opens a table exclusively, hands it to rebuildTable
 * by its alias and closes it before the next one. The tag definitions come from the schema and
 * depend on the practice's company and country, so both must be known before the loop starts. Row
 * fixes run ahead of the tags, so that a pack also drops the rows they mark; the duplicate removal
 * comes after, because it walks in the order of a new tag.
 */
#include "reindex/rebuild.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/text.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"

namespace reindex {
namespace {

namespace fs = std::filesystem;
using Block = schema::ReindexBlock;

std::string upper(std::string_view text) { return platform::upper(text); }

// A table whose index file is missing is used without it, and gets a new one.
xb::WorkArea& openForRebuild(xb::Session& session, const std::string& name) {
  // Just the missing index file is forgiven here; every other error of the open goes on to the
  // caller.
  try {
    return session.use(name, {.mode = xb::OpenMode::Exclusive});
  } catch (const xb::Error& error) {
    if (error.number() != xb::err::StructuralCdxMissing) throw;
    return session.use(name, {.mode = xb::OpenMode::Exclusive, .withoutIndex = true});
  }
}

bool present(const Run& run, const Block& block) {
  const std::string file = block.table + ".dbf";
  switch (block.presence) {
    case Block::Presence::Required:
      return true;  // a missing one ends the run when it is opened
    case Block::Presence::IfPresent:
      return run.ctx.fileExists(file) || run.ctx.fileExists("data\\" + file);
    case Block::Presence::IfInData:
      // The data folder alone counts here, while IfPresent also takes the file by its bare name.
      return run.ctx.fileExists("data\\" + file);
  }
  return false;
}

// data\wdocum~1.dbf and .fpt take the long names where those are free.
void restoreLongName(Run& run) {
  for (const char* extension : {".dbf", ".fpt"}) {
    const std::string shortName = std::string("data\\wdocum~1") + extension;
    const std::string longName = std::string("data\\wdocument") + extension;
    // Each of the two files is decided by itself, and a file that already has the long name is not
    // replaced.
    if (run.ctx.fileExists(shortName) && !run.ctx.fileExists(longName)) {
      fs::rename(run.ctx.path(shortName), run.ctx.path("data").append(std::string("wdocument") + extension));
    }
  }
}

template <class Test>
void deleteWhere(xb::WorkArea& area, Test test) {
  // With no order set the walk goes by record number, so it reaches rows that a conditional tag
  // leaves out and works for a table opened without its index.
  area.setOrder("");
  for (area.goTop(); !area.eof(); area.skip()) {
    if (test(area)) area.markDeleted();
  }
}

template <class Change>
void changeEach(xb::WorkArea& area, Change change) {
  // The change may write a field that a tag is built on; in that tag's order the row would move
  // during the walk and rows could be passed over or met twice.
  area.setOrder("");
  for (area.goTop(); !area.eof(); area.skip()) change(area);
}

bool emptyField(xb::WorkArea& area, std::string_view field) { return area.trimmed(field).empty(); }

// "B" and a number other than 0, as VAL reads what follows the first character.
bool goodBatchNumber(std::string_view billno) {
  // "B12" and "B0012" pass; "B", "B0" and "BX" fail because strtod gives 0 for the rest, and "b12"
  // fails on its first letter.
  if (!billno.starts_with('B')) return false;
  const std::string rest(billno.substr(1));
  return std::strtod(rest.c_str(), nullptr) != 0;
}

std::string str72(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%7.2f", value);
  return text;
}

// The fixes that come before the tags; every one of them before the pack, which comes out the same.
void fixBefore(Run& run, Block::Fix fix, xb::WorkArea& area) {
  using Fix = Block::Fix;
  switch (fix) {
    case Fix::DeleteEmptyCode:
      return deleteWhere(area, [](xb::WorkArea& row) { return emptyField(row, "code"); });
    case Fix::DeleteEmptyAccnum:
      return deleteWhere(area, [](xb::WorkArea& row) { return emptyField(row, "accnum"); });
    case Fix::DeleteEmptyRefnum:
      return deleteWhere(area, [](xb::WorkArea& row) { return emptyField(row, "refnum"); });
    case Fix::DeleteEmptyRepname:
      return deleteWhere(area, [](xb::WorkArea& row) { return emptyField(row, "repname"); });
    case Fix::DeleteEmptyItemno:
      return deleteWhere(area, [](xb::WorkArea& row) { return emptyField(row, "itemno"); });
    case Fix::DeleteBadBillno:
      return deleteWhere(area, [](xb::WorkArea& row) { return !goodBatchNumber(row.trimmed("billno")); });
    case Fix::SetPicklist:
      return changeEach(area, [](xb::WorkArea& row) {
        // An empty picklist sets the flag too; a row with "N" keeps the flag it has.
        if (row.trimmed("picklist") != "N") row.replace("picklistl", true);
      });
    case Fix::SetPreferenceAndPicklist:
      return changeEach(area, [](xb::WorkArea& row) {
        if (emptyField(row, "preference")) row.replace("prefidx", 9);
        if (row.trimmed("picklist") != "N") row.replace("picklistl", true);
      });
    case Fix::SetSphidx:
      // Padding to seven places makes text order agree with number order, and the subtraction puts
      // high values first: sph1 2.25 gives "  97.75", which sorts before " 102.25" for -2.25.
      return changeEach(area, [](xb::WorkArea& row) { row.replace("sphidx", str72(100 - row.number("sph1"))); });
    case Fix::EmptyTable:
      return run.ctx.session.zap(area);
    // The other fixes act elsewhere: the duplicate removal in rebuildTable once the tags stand,
    // the rest in SorvekXX.
    default:
      return;
  }
}

// Every patient reference keeps its first row in tag order.
void deleteDuplicateRefnum(xb::WorkArea& area) {
  // Equal references are neighbours in this order, so remembering one value is enough. The tag
  // must have been built just before.
  area.setOrder("pfrefnum");
  // No value yet differs from an empty one: the first row stays even when its reference is blank,
  // and later blank ones go as duplicates.
  std::optional<std::string> previous;
  for (area.goTop(); !area.eof(); area.skip()) {
    const std::string refnum = area.text("refnum");
    if (previous == refnum) {
      area.markDeleted();
    } else {
      previous = refnum;
    }
  }
}

bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// What the table is to have: the listed tags, and the others it has when its old tags are kept.
std::vector<xb::TagDefinition> finalTags(const Block& block, const xb::WorkArea& area,
                                         const std::vector<xb::TagDefinition>& listed) {
  if (block.oldTags != Block::OldTags::Keep) return listed;
  std::vector<xb::TagDefinition> tags;
  for (const xb::TagDefinition& old : area.tags()) {
    // Names are compared without regard to case. Old tags A and B with b and C listed give A, b,
    // C.
    const bool replaced =
        std::any_of(listed.begin(), listed.end(), [&](const auto& tag) { return sameName(tag.name, old.name); });
    if (!replaced) tags.push_back(old);
  }
  tags.insert(tags.end(), listed.begin(), listed.end());
  return tags;
}

void rebuildStockTakeCopies(Run& run, const Block& block) {
  xb::Session& session = run.ctx.session;
  const std::vector<xb::TagDefinition> tags = schema::tagsOf(block.table, practiceOf(run));
  for (const platform::FileInfo& copy : platform::listFiles(run.ctx.path("data"), "vFrStake_*.dbf")) {
    xb::WorkArea& area = openForRebuild(session, "data\\" + copy.path.filename().string());
    const std::string alias = area.alias();
    run.ctx.notifier.show("Indexing " + copy.path.filename().string());
    // The copies take the tags of the block's own table and are not packed, whatever the command
    // words say.
    session.replaceTags(area, tags, false);
    session.close(alias);
  }
}

}  // namespace

schema::PracticeTraits practiceOf(const Run& run) {
  // Without a loaded configuration the company is empty text, and the tags are chosen as for a
  // practice without one.
  const std::string company = run.ctx.oquorlex_ ? run.ctx.oquorlex_->company : std::string();
  return {upper(platform::trim(company)), upper(platform::trim(run.ctx.scountry_))};
}

void rebuildTable(Run& run, const Block& block, const std::string& alias) {
  xb::Session& session = run.ctx.session;
  xb::WorkArea& area = session.area(alias);
  const bool pack = block.pack == Block::Pack::Always || (block.pack == Block::Pack::OnRequest && run.words.fpack);
  fixBefore(run, block.fix, area);
  if (block.newTags == Block::NewTags::None) {
    // A later block gives it its tags; until then it keeps the old ones.
    if (pack) session.pack(area);
    return;
  }
  session.replaceTags(area, finalTags(block, area, schema::tagsOf(block.table, practiceOf(run))), pack);
  if (block.fix == Block::Fix::DeleteDuplicateRefnum) deleteDuplicateRefnum(area);
}

void SorvekXX(Run& run) {
  xb::Session& session = run.ctx.session;
  for (const Block& block : schema::reindexBlocks()) {
    // A copy, because an unselected block may still run in a reduced form.
    Block step = block;
    if (!run.selects(block.selection)) {
      if (block.newTags != Block::NewTags::EveryRun) continue;
      // The bill items lost nothing, but their tags are built in every run all the same.
      step = {.selection = {},
              .table = block.table,
              .presence = block.presence,
              .oldTags = Block::OldTags::Drop,
              .pack = Block::Pack::Never,
              .newTags = Block::NewTags::Build,
              .fix = Block::Fix::None};
    }
    if (step.fix == Block::Fix::SkipOnRequest && run.words.fskiptable) continue;
    // This has to come before the presence test, or a table that exists under its short name alone
    // would count as missing.
    if (step.fix == Block::Fix::RestoreLongName) restoreLongName(run);
    if (!present(run, step)) continue;
    run.ctx.notifier.show("Indexing " + step.table);
    xb::WorkArea& area = openForRebuild(session, step.table);
    const std::string alias = area.alias();
    rebuildTable(run, step, alias);
    session.close(alias);
    if (step.fix == Block::Fix::StockTakeCopies) rebuildStockTakeCopies(run, step);
  }
  qkMsg(run.log, "SorvekX Completed");
}

}  // namespace reindex
