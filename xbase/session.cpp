/*
 * Finds table and container files by name, keeps the open tables in a map under lower-case
 * aliases, and runs the operations on whole tables. An operation that takes a `Where` runs as a
 * lambda under `attempt`, so after a failure the error hook may have that lambda run again from
 * its start. An open looks for the file, checks the session's own areas and the alias, settles
 * what a cut-off rebuild left, and ends in adopt(), which selects the new area. Changes to an open
 * table pass through alter(), which demands exclusive use and brings the controlling order back;
 * alterMember() adds the container's record of the change. selected_ is either empty or a key of
 * areas_, and current() relies on that.
 */
#include "xbase/session.h"

#include <exception>

#include "platform/files.h"
#include "platform/text.h"
#include "xbase/container.h"
#include "xbase/pending_entry.h"
#include "xbase/table.h"
#include "xbase/table_set.h"

namespace xb {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTableExtension = ".dbf", kContainerExtension = ".dbc";

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name comes
// back: "vhic.dbf" stays, "data\\vhic.dbf" gives "vhic.dbf".
std::string_view lastComponent(std::string_view name) { return name.substr(name.find_last_of("\\/") + 1); }

std::string withExtension(std::string_view name, std::string_view extension) {
  // Only the last component counts, as a folder may have a dot of its own: "v1.2\\vhic" still gets
  // the extension, "v1.2\\vhic.dbf" does not.
  const bool hasOne = lastComponent(name).find('.') != std::string_view::npos;
  return std::string(name).append(hasOne ? "" : extension);
}

// The file of that name in the folder, whose replacement is completed first if one was cut off.
fs::path settledPath(const fs::path& folder, const std::string& name) {
  const fs::path path = platform::resolvePath(folder, name);
  // The path is resolved a second time because the first lookup was made while the file was
  // missing; completing the replacement has changed what the folder holds.
  if (!platform::fileInfo(path) && completeReplacement(path)) return platform::resolvePath(folder, name);
  return path;
}

// Compares the spelling alone, without asking the disk: "data/./vhic.dbf" equals "data/vhic.dbf".
bool samePath(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// Whether the table file has exactly the fields of the structure: its field descriptors are those that a
// new table of that structure would have, but for the next auto-increment values.
bool describes(const Structure& structure, const Table& table) {
  using dbf::kBlock, dbf::kFieldsEnd, dbf::kAutoNextAt, dbf::kBacklinkSize;
  std::string expected;
  try {
    // A structure that cannot be encoded as a header cannot be that of an existing table, so the
    // error means no match rather than a failure.
    expected = TableHeader{.fields = structure.fields}.encode();
  } catch (const Error&) {
    return false;
  }
  // The whole header is read, descriptors and backlink area included. The size check after it lets
  // the loop and the comparison use the same offsets in both strings.
  std::string stored = table.dbf().file().read(0, table.dbf().headerLength());
  if (stored.size() != expected.size()) return false;
  // Starts behind the first block, which describes the file and not its fields, and stops at the
  // end mark or before a block that would run past the header.
  for (size_t at = kBlock; at + kBlock <= stored.size() && stored[at] != kFieldsEnd; at += kBlock) {
    // The next auto-increment value moves on as rows are added, so it is blanked on both sides;
    // otherwise a used table would not match its own structure.
    std::fill_n(&stored[at + kAutoNextAt], 4, '\0');
    std::fill_n(&expected[at + kAutoNextAt], 4, '\0');
  }
  // The backlink area at the end is left out as well: `expected` was encoded without a backlink,
  // while a member's header has one.
  return stored.compare(kBlock, stored.size() - kBlock - kBacklinkSize, expected, kBlock,
                        expected.size() - kBlock - kBacklinkSize) == 0;
}

}  // namespace

// Works on the caught exception itself, by reference, so that the plain `throw` in attempt()
// passes on the file and the place that are filled in here.
Recovery Environment::recover(Error& error, const Where& at, const WorkArea* area) const {
  if (error.where().line != 0) return Recovery::Raise;  // an inner operation has asked already
  // Must come before setWhere, since the error built here takes over number, message and operation
  // but not the place.
  if (area && error.file().empty()) error = Error(error.number(), error.message(), area->path(), error.operation());
  error.setWhere(at);
  const ErrorHook hook = errorHook;  // the hook may install another
  return hook ? hook(error) : Recovery::Raise;
}

Session::Session(fs::path folder) { settings().folder = std::move(folder); }

// Defined here because the header only declares Container, and destroying the unique_ptr to it
// needs the complete type.
Session::~Session() = default;

// --- Work areas ---

std::optional<fs::path> Session::findFile(std::string_view name, std::string_view extension) const {
  const std::string file = withExtension(name, extension);
  // Index 0 stands for the current folder and i for entry i - 1 of the search path, so two entries
  // make three folders to try, and the current folder wins.
  for (size_t i = 0; i <= settings().searchPath.size(); ++i) {
    const fs::path folder =
        i == 0 ? settings().folder : platform::resolvePath(settings().folder, settings().searchPath[i - 1]);
    // Settled folder by folder: a table whose swap was cut off in an earlier folder is restored
    // there before a file of the same name further along the path could be taken for it.
    const fs::path path = settledPath(folder, file);
    // A folder that bears the name is passed over and the search goes on.
    if (const auto info = platform::fileInfo(path); info && !info->isFolder) return path;
  }
  return std::nullopt;
}

fs::path Session::requireFile(std::string_view name, std::string_view extension) const {
  const std::optional<fs::path> path = findFile(name, extension);
  if (!path) raise(err::FileNotFound, withExtension(name, extension), "open");
  return *path;
}

// New files go to the current folder only; the search path plays no part. A cut-off replacement is
// completed first, so that the caller meets the existing file and does not take the name for free.
fs::path Session::newFilePath(std::string_view name, std::string_view extension) const {
  return settledPath(settings().folder, withExtension(name, extension));
}

std::optional<fs::path> Session::findTable(std::string_view name) const { return findFile(name, kTableExtension); }

bool Session::isExclusive(OpenMode mode) const {
  return mode == OpenMode::Default ? settings().exclusive : mode == OpenMode::Exclusive;
}

// Looks only at this session's areas. Even with `sharedIsFine` an area that holds the file
// exclusively refuses, so a second alias needs both opens to be shared.
void Session::requireClosed(const fs::path& path, bool sharedIsFine) const {
  for (const auto& [alias, area] : areas_) {
    if (samePath(area->path(), path) && (area->exclusive() || !sharedIsFine)) raise(err::FileInUseHere, path, "open");
  }
}

std::string Session::freeAlias(std::string_view alias, std::string_view tableName) const {
  const std::string_view file = lastComponent(tableName);
  // Only the last extension goes: "data\\Old.Vhic.dbf" gives "old.vhic". Without a dot rfind gives
  // npos and substr keeps the whole name.
  const std::string chosen = lower(alias.empty() ? file.substr(0, file.rfind('.')) : alias);
  if (used(chosen)) raise(err::AliasInUse, std::string(tableName), "open as " + chosen);
  return chosen;
}

// Opens first and asks afterwards, so that the answer is about a file this session already holds.
// When requireUnseen raises, the unique_ptr gives the table up again.
std::unique_ptr<Table> Session::openClaimed(const fs::path& path, bool exclusive) const {
  std::unique_ptr<Table> table = Table::open(path, exclusive);
  if (exclusive) requireUnseen(path);
  return table;
}

void Session::requireUnseen(const fs::path& path) const {
  if (!settings().openElsewhere) return;
  std::string unknown;
  try {
    if (!settings().openElsewhere(path)) return;
  } catch (const std::runtime_error& error) {
    // A question that could not be answered counts as "open elsewhere", and its reason is added to
    // the operation text. Exceptions of other types pass through.
    unknown = std::string(": ") + error.what();  // then anybody may have it open
  }
  raise(err::FileAccessDenied, path, "open" + unknown);
}

// A rebuild that was cut off after its swap left the container's entry behind: the container gets the new one. An
// entry that the table file does not have is of a rebuild that never swapped, and goes.
void Session::settleEntry(const Table& table) {
  const fs::path pending = pendingEntryPathOf(table.path());
  if (!platform::fileInfo(pending)) return;
  try {
    const Structure structure = readPendingEntry(pending);
    // The table file itself tells whether the swap took place: only then does it have the fields
    // of the pending entry.
    if (describes(structure, table)) {
      inContainerOf(table, true, [&](Container& owner) {
        // Entered anew, a member would lose the tags that were made since.
        if (owner.member(table.path()) && !owner.holds(table.path(), structure)) owner.enter(table.path(), structure);
      });
    }
    // Comes after the container's turn, so an entry that could not be stored stays on disk. It
    // also goes when there is no container to give it to.
    removeFile(pending);
  } catch (const Error&) {
    // A damaged entry (error 15) stays for the verifier to name; one that the container cannot take now stays for
    // the next open. The table file is whole either way, and the container keeps its older entry meanwhile.
  }
}

std::unique_ptr<Table> Session::openTable(const fs::path& path, const OpenOptions& options) {
  std::unique_ptr<Table> table = openClaimed(path, isExclusive(options.mode));
  // Has to precede the lookup below, which would otherwise take field names from the container's
  // entry of before the rebuild.
  settleEntry(*table);
  inContainerOf(*table, false, [&](Container& owner) {
    table->dbf().useNamesOf(owner.describe(path, table->dbf().header().fields).fields);
  });
  if (!options.withoutIndex) {
    table->openIndex();
    // The index is mended whether or not anybody listens; without a notice function only the
    // report is dropped.
    for (const std::string& line : table->mendIndex()) {
      if (environment_.notice) environment_.notice(table->path().string() + ": " + line);
    }
  }
  // Runs after the index is open, because the clean-up is told which index file is in use; null
  // means that none is open.
  removeSwapLeftovers(table->path(), table->index() ? &table->index()->file().path() : nullptr);
  return table;
}

WorkArea& Session::adopt(std::unique_ptr<Table> table, const std::string& alias, std::string_view order) {
  auto area = std::make_unique<WorkArea>(environment_, std::move(table), alias);
  // The order is set before the move to the first row, since which row is first depends on it.
  area->order_ = area->usableTag(order);
  area->first(true);
  selected_ = alias;
  // The alias must have passed freeAlias: assigning over a present key would destroy the area
  // there and leave references to it dangling.
  return *(areas_[alias] = std::move(area));
}

// File, double use and alias are checked before anything is opened, so a refusal leaves the
// session as it was. After a Retry the file is searched for anew, which lets the hook change the
// folder or the search path.
WorkArea& Session::use(std::string_view name, const OpenOptions& options, Where at) {
  return environment_.attempt(at, [&]() -> WorkArea& {
    const fs::path path = requireFile(name, kTableExtension);
    requireClosed(path, options.again && !isExclusive(options.mode));
    const std::string alias = freeAlias(options.alias, name);
    return adopt(openTable(path, options), alias, options.order);
  });
}

bool Session::used(std::string_view alias) const { return areas_.contains(lower(alias)); }

WorkArea& Session::area(std::string_view alias, Where at) {
  return environment_.attempt(at, [&]() -> WorkArea& {
    const auto found = areas_.find(lower(alias));
    if (found == areas_.end()) raise(err::AliasNotFound, {}, "select", upper(alias));
    return *found->second;
  });
}

WorkArea& Session::select(std::string_view alias, Where at) {
  WorkArea& found = area(alias, at);
  // Takes the area's own alias rather than the argument, which may be in another letter case and
  // would then not be found by current().
  selected_ = found.alias();
  return found;
}

WorkArea& Session::current(Where at) {
  return environment_.attempt(at, [&]() -> WorkArea& {
    if (selected_.empty()) raise(err::NoTableInUse);
    return *areas_.at(selected_);
  });
}

std::vector<std::string> Session::aliases() const {
  std::vector<std::string> names;
  for (const auto& [alias, area] : areas_) names.push_back(alias);
  return names;
}

void Session::close(std::string_view alias) {
  const std::string key = lower(alias);
  // Cleared before the area goes, so that current() raises "no table in use" instead of failing in
  // at(). No other area is selected in its place.
  if (selected_ == key) selected_.clear();
  areas_.erase(key);
}

void Session::closeAll() {
  selected_.clear();
  areas_.clear();
}

void Session::unlockAll() {
  for (const auto& [alias, area] : areas_) area->unlock();
}

// --- The database container ---

Container& Session::createContainer(std::string_view name, Where at) {
  return environment_.attempt(at, [&]() -> Container& {
    // The former container is replaced only once the new one exists; when creating fails it stays
    // open.
    return *(container_ = Container::create(newFilePath(name, kContainerExtension), settings().codePageMark));
  });
}

Container& Session::openContainer(std::string_view name, OpenMode mode, Where at) {
  return environment_.attempt(at, [&]() -> Container& {
    // The old container goes first, so the same file can be opened again in another mode. When the
    // open then fails, no container is left open.
    closeContainer();
    const Container::Access access = isExclusive(mode) ? Container::Access::Exclusive : Container::Access::Shared;
    const fs::path path = requireFile(name, kContainerExtension);
    // Kept in a local until requireUnseen has passed, so that a refused container is closed again
    // and does not become the session's.
    auto opened = std::make_unique<Container>(path, access);
    if (access == Container::Access::Exclusive) requireUnseen(path);
    return *(container_ = std::move(opened));
  });
}

void Session::closeContainer() { container_.reset(); }

// Follows the backlink. A table whose container is gone (a copy in another folder) counts as free.
void Session::inContainerOf(const Table& table, bool changing, const std::function<void(Container&)>& action) {
  const std::string& backlink = table.dbf().header().backlink;
  if (backlink.empty()) return;
  // The backlink is relative to the table's folder, not to the current one: a table in "data" with
  // the backlink "vhic.dbc" belongs to "data/vhic.dbc".
  const fs::path path = platform::resolvePath(table.path().parent_path(), backlink);
  // The session's own container is used when it is the same file, as a second open could collide
  // with an exclusive one.
  if (container_ && samePath(container_->path(), path)) return action(*container_);
  if (!platform::fileInfo(path)) return;
  // Open only for the length of the action. On the returns before this the action is not called at
  // all, so callers that must act either way keep a flag of their own.
  Container owner(path, changing ? Container::Access::Shared : Container::Access::Read);
  action(owner);
}

// --- Whole tables ---

WorkArea& Session::createTable(std::string_view name, Structure structure, std::string_view alias, Container* owner) {
  // Checked before any file is made, so a taken alias leaves nothing on disk.
  const std::string chosen = freeAlias(alias, name);
  const fs::path path = newFilePath(name, kTableExtension);
  structure.fields = normalised(std::move(structure.fields));
  const TableHeader header{.fields = structure.fields,
                           .backlink = owner ? owner->backlinkFor(path, structure) : "",
                           .codePageMark = settings().codePageMark};
  std::unique_ptr<Table> table = Table::create(path, header);
  try {
    // A backlink is present only when there is an owner, which makes the pointer valid here.
    if (!header.backlink.empty()) owner->enter(path, structure);
  } catch (const Error&) {
    // The header on disk already names the container, so a table that the container refused must
    // not stay behind.
    removeTableFiles(path);
    throw;
  }
  return adopt(std::move(table), chosen, {});
}

WorkArea& Session::create(std::string_view name, const Structure& structure, std::string_view alias, Where at) {
  // Without an open container container() is null, and the table becomes a free one as with
  // createFree.
  return environment_.attempt(at, [&]() -> WorkArea& { return createTable(name, structure, alias, container()); });
}

WorkArea& Session::createFree(std::string_view name, const Structure& structure, std::string_view alias, Where at) {
  return environment_.attempt(at, [&]() -> WorkArea& { return createTable(name, structure, alias, nullptr); });
}

void Session::drop(std::string_view name, Where at) {
  environment_.attempt(at, [&] {
    const fs::path path = requireFile(name, kTableExtension);
    requireClosed(path, false);
    const std::unique_ptr<Table> table = openClaimed(path, true);
    // The container's entry goes before the files: when the container cannot be changed, the error
    // leaves the table whole.
    inContainerOf(*table, true, [&](Container& owner) { owner.remove(path); });
    removeTableFiles(path);
  });
}

Structure Session::structureOf(WorkArea& area, Where at) {
  return area.attempt(at, [&] {
    // The fields the table itself knows are the answer for a free table or one whose container is
    // gone; otherwise they are what the container's description starts from.
    Structure structure{area.table_->dbf().currentFields()};
    inContainerOf(*area.table_, false,
                  [&](Container& owner) { structure = owner.describe(area.path(), structure.fields); });
    return structure;
  });
}

void Session::copyTable(WorkArea& source, std::string_view name, Where at) {
  source.attempt(at, [&] {
    const fs::path path = newFilePath(name, kTableExtension);
    requireClosed(path, false);
    // Declared outside the `if` so that the claim on the older copy lasts until the new one has
    // been written over it.
    std::optional<File> older;
    if (platform::fileInfo(path)) {
      claimTable(older.emplace(File::open(path)), true);
      requireUnseen(path);
    }
    source.table_->copyTo(path);
  });
}

void Session::appendFrom(WorkArea& target, WorkArea& source, Where at) {
  target.attempt(at, [&] {
    // Two aliases may stand for one file, so the paths are compared and not the areas.
    if (samePath(target.path(), source.path())) raise(err::FileInUseHere, source.path(), "append from");
    // With the file lock taken first, nobody can stop the appends half way and have them repeated.
    if (!target.table_->lockFile(settings().writeWait())) raise(err::FileInUse, target.path(), "append from");
    const Table::Unlocker unlocker{*target.table_};
    target.table_->appendFrom(*source.table_, !settings().hideDeleted, kBriefLockWait);
    target.first(true);
  });
}

std::vector<std::string> Session::verifyIndex(WorkArea& area, Where at) {
  return area.attempt(at, [&] {
    Table& table = *area.table_;
    IndexFile* const index = table.index();
    // A table without an open index still goes through the checks below.
    std::vector<std::string> findings = index ? index->verify(table.rows()) : std::vector<std::string>();
    // The container names each tag of a member, and which of them are candidates.
    inContainerOf(table, false, [&](Container& owner) {
      const std::optional<std::vector<TagDefinition>> entered = owner.enteredTags(table.path());
      if (!entered) return;
      const std::vector<TagDefinition> held = area.tags();
      const auto namedIn = [](const std::vector<TagDefinition>& tags, const std::string& name) {
        return std::ranges::find_if(tags,
                                    [&](const TagDefinition& tag) { return platform::equalsNoCase(tag.name, name); });
      };
      // The lists are compared both ways. With A and candidate B in the index, and b (no
      // candidate) and c in the container, this loop reports A as not listed and B as differing,
      // and the next one reports C as missing.
      for (const TagDefinition& tag : held) {
        const auto named = namedIn(*entered, tag.name);
        if (named == entered->end()) {
          findings.push_back("tag " + tag.name + ": the container does not list it");
        } else if (named->candidate != tag.candidate) {
          findings.push_back("tag " + tag.name + ": the container says it is " +
                             (named->candidate ? "a candidate" : "no candidate") + ", its header otherwise");
        }
      }
      for (const TagDefinition& tag : *entered) {
        if (namedIn(held, tag.name) == held.end())
          findings.push_back("tag " + upper(tag.name) + ": missing from the index");
      }
    });
    const fs::path pending = pendingEntryPathOf(table.path());
    if (platform::fileInfo(pending)) {
      try {
        // Only whether the entry can be read matters, so its result is dropped. A readable one
        // gives no finding, as the next open settles it.
        readPendingEntry(pending);
      } catch (const Error& error) {
        if (error.number() != err::NotATable) throw;
        findings.push_back(pending.filename().string() + ": the container entry that waits for the table is damaged");
      }
    }
    return findings;
  });
}

// The area keeps its order when the tag is still there, also after a failure.
void Session::alter(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation) {
  area.attempt(at, [&] {
    Table& table = *area.table_;
    table.requireExclusive();
    // Kept by name, since the operation may replace the index and with it the tag that order_
    // points to.
    const std::string order = area.order();
    const auto resume = [&] {
      area.reset();
      // find() looks the name up in the index as it is now, so a tag that is gone leaves the area
      // without its old order. A table without an index gets null.
      area.order_ = table.index() ? table.index()->find(order) : nullptr;
    };
    try {
      operation(table);
    } catch (...) {
      // Needed for every kind of exception: the operation may have changed the index before it
      // failed, and order_ must not keep pointing into the old one.
      resume();
      throw;
    }
    resume();
    area.first(true);
  });
}

// The container is opened first, so that the table stays as it is when that fails.
void Session::alterMember(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation,
                          const std::function<void(Container&)>& record) {
  alter(area, at, [&](Table& table) {
    // Stays false when the table is free or its container is gone, because the action is then not
    // called; the operation runs further down without a record.
    bool done = false;
    inContainerOf(table, true, [&](Container& owner) {
      operation(table);
      done = true;
      // Reached only when the operation succeeded, so the container does not record a change that
      // the table did not get.
      record(owner);
    });
    if (!done) operation(table);
  });
}

void Session::alterTags(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation) {
  // The tags are read when the container is to be written, after the operation, so it gets the
  // list as the operation left it.
  alterMember(area, at, operation, [&](Container& owner) { owner.setTags(area.path(), area.tags()); });
}

void Session::createTag(WorkArea& area, const TagDefinition& tag, Where at) {
  TagDefinition collated = tag;
  if (collated.collation.empty()) collated.collation = settings().collate;
  alterTags(area, at, [&](Table& table) { table.createTag(collated); });
  // alter() has brought the former order back by now, so the new tag is chosen afterwards, and
  // goTop then moves to the first row in that order.
  area.setOrder(tag.name, at);
  area.goTop(at);
}

void Session::createTags(WorkArea& area, const std::vector<TagDefinition>& tags, Where at) {
  // Also guards tags.back() at the end, which needs at least one tag.
  if (tags.empty()) return;
  alter(area, at, [&](Table& table) {
    // Hands the exception back instead of throwing, so that the tags built before the failure can
    // still be entered in the container.
    const auto build = [&](const TagDefinition& tag) -> std::exception_ptr {
      TagDefinition collated = tag;
      if (collated.collation.empty()) collated.collation = settings().collate;
      try {
        table.createTag(collated);
      } catch (...) {
        return std::current_exception();
      }
      return nullptr;
    };
    // Tags whose names are all new go into the container at once, as they would one by one. Where one takes
    // another's place, each enters on its own.
    const std::vector<TagDefinition> before = table.tags();
    const auto named = [](const std::vector<TagDefinition>& all, size_t end, const std::string& name) {
      return std::any_of(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](const TagDefinition& one) { return platform::equalsNoCase(one.name, name); });
    };
    bool allNew = true;
    for (size_t i = 0; i < tags.size(); ++i) {
      // A name must be neither in the table nor earlier in the request. For B, C, b the third
      // finds B among the first two, so the tags are entered one by one.
      allNew = allNew && !named(before, before.size(), tags[i].name) && !named(tags, i, tags[i].name);
    }
    std::exception_ptr failed;
    bool entered = false;
    inContainerOf(table, true, [&](Container& owner) {
      entered = true;
      size_t built = 0;
      for (; built < tags.size() && !(failed = build(tags[built])); ++built) {
        if (!allNew) owner.setTags(area.path(), area.tags());
      }
      // For new tags B, C and D where D fails, `built` is 2: B and C are entered here, and D's
      // error is thrown afterwards. After a Retry B and C are already in the table, so allNew is
      // false and each tag is entered on its own.
      if (allNew && built > 0) owner.setTags(area.path(), area.tags(), built);
    });
    // The way for a table without a reachable container: the same builds, up to the first failure,
    // with nothing to record.
    for (size_t i = 0; !entered && !failed && i < tags.size(); ++i) failed = build(tags[i]);
    if (failed) std::rethrow_exception(failed);
  });
  area.setOrder(tags.back().name, at);
  area.goTop(at);
}

void Session::deleteTag(WorkArea& area, std::string_view tag, Where at) {
  alterTags(area, at, [&](Table& table) { table.deleteTag(tag); });
}

void Session::deleteAllTags(WorkArea& area, Where at) { alterTags(area, at, &Table::deleteAllTags); }

void Session::replaceTags(WorkArea& area, const std::vector<TagDefinition>& tags, bool pack, Where at) {
  std::vector<TagDefinition> collated = tags;
  for (TagDefinition& tag : collated) {
    if (tag.collation.empty()) tag.collation = settings().collate;
  }
  alterTags(area, at, [&](Table& table) { table.replaceTags(collated, pack); });
}

void Session::reindex(WorkArea& area, Where at) { alter(area, at, &Table::reindex); }

// pack, packMemo and zap share one rewrite and differ only in the rows they tell it to keep. They
// use alter() and not alterMember(), as there is no new entry to record.
void Session::pack(WorkArea& area, Where at) {
  alter(area, at, [](Table& table) { table.rewrite(Table::Keep::Live); });
}

void Session::packMemo(WorkArea& area, Where at) {
  alter(area, at, [](Table& table) { table.rewrite(Table::Keep::All); });
}

void Session::zap(WorkArea& area, Where at) {
  alter(area, at, [](Table& table) { table.rewrite(Table::Keep::None); });
}

// The new entry waits beside the table until the container has it, so that a process killed or failed between the
// swap and the container leaves it for the next open.
void Session::rebuild(WorkArea& area, const Structure& structure, Where at) {
  Structure entry = structure;
  entry.fields = normalised(structure.fields);
  // Once the container has the entry, or the swap never began, a pending entry that will not go harms nothing: the
  // next open finds that the container holds it, or that the table file does not have its fields, and deletes it.
  const auto withdrawEntry = [](const fs::path& table) { removeLeftover(pendingEntryPathOf(table)); };
  const auto changeTable = [&](Table& table, bool member) {
    // Written before the rebuild starts, so that the entry is already on disk at whatever moment
    // the swap is cut off.
    if (member) writePendingEntry(pendingEntryPathOf(table.path()), entry);
    try {
      table.rebuild(entry.fields);
    } catch (const Error&) {
      // Once the old table file has left its name the swap has begun, and the next open completes it.
      const bool swapBegun = !table.dbf().file().isAt(table.path()) || describes(entry, table);
      if (member && !swapBegun) withdrawEntry(table.path());
      throw;
    }
  };
  // Set from the header's backlink just before the rebuild, and read again after alterMember has
  // returned.
  bool member = false;
  alterMember(
      area, at, [&](Table& table) { changeTable(table, member = !table.dbf().header().backlink.empty()); },
      [&](Container& owner) {
        if (owner.member(area.path())) owner.enter(area.path(), structure);
        // Follows enter(), so when that throws the pending entry stays and settleEntry hands it
        // over at the next open.
        withdrawEntry(area.path());
      });
  // For a table whose backlink leads to a container that is gone: the record step above did not
  // run, yet the entry was written.
  if (member) withdrawEntry(area.path());
}

}  // namespace xb
