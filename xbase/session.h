// The data session: the open tables of one program under their aliases, the settings they
// work under, the open database container, and the operations on whole tables.
//
// Table and container names are Windows-style paths in any letter case, relative to
// settings().folder ("vDefault", "data\\vhic.dbf"); the extension may be left out.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "xbase/work_area.h"

namespace xb {

class Container;

enum class OpenMode { Default, Shared, Exclusive };

struct OpenOptions {
  std::string alias;  // the file's name without its extension when empty
  OpenMode mode = OpenMode::Default;
  std::string order;   // the controlling tag
  bool again = false;  // the file may already be open under another alias
  // Leaves the structural index closed: the second try after errors 19, 114 and 1707.
  // A shared open is then read-only; an exclusive one drops the index with its first change.
  bool withoutIndex = false;
};

class Session {
 public:
  explicit Session(std::filesystem::path folder = ".");
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Settings& settings() { return environment_.settings; }
  const Settings& settings() const { return environment_.settings; }
  void setErrorHook(ErrorHook hook) { environment_.errorHook = std::move(hook); }
  // Told what an open mended by itself: tags that a writer killed inside a change left out of step.
  void setNotice(std::function<void(const std::string&)> notice) { environment_.notice = std::move(notice); }

  // --- Work areas. Aliases match in any letter case; a reference is valid until its alias is closed. ---

  // The table's file, in the current folder or along the search path.
  std::optional<std::filesystem::path> findTable(std::string_view name) const;
  // Opens the table in a new work area, selects it and stands on its first row. A shared open of
  // a table held exclusively raises 108; an exclusive open of a table open elsewhere raises 1705.
  WorkArea& use(std::string_view name, const OpenOptions& options = {}, Where at = Where::current());
  bool used(std::string_view alias) const;
  WorkArea& area(std::string_view alias, Where at = Where::current());  // error 13 when it is not open
  WorkArea& select(std::string_view alias, Where at = Where::current());
  void selectNone() { selected_.clear(); }
  const std::string& selectedAlias() const { return selected_; }  // empty when no table is selected
  WorkArea& current(Where at = Where::current());                 // error 52 when no table is selected
  std::vector<std::string> aliases() const;
  void close(std::string_view alias);  // does nothing for an alias that is not open
  void closeAll();                     // the tables; the container stays open
  void unlockAll();

  // --- The database container ---

  Container& createContainer(std::string_view name, Where at = Where::current());  // left open, exclusively
  Container& openContainer(std::string_view name, OpenMode mode = OpenMode::Default, Where at = Where::current());
  Container* container() { return container_.get(); }
  void closeContainer();

  // --- Whole tables ---

  // Creates an empty table and opens it exclusively; error 7 when it exists. While a
  // container is open the table becomes its member.
  WorkArea& create(std::string_view name, const Structure& structure, std::string_view alias = {},
                   Where at = Where::current());
  // The same, but never a member: for work tables.
  WorkArea& createFree(std::string_view name, const Structure& structure, std::string_view alias = {},
                       Where at = Where::current());
  // Deletes a table that is not open, with its memo and index files and its container entry.
  void drop(std::string_view name, Where at = Where::current());
  // The structure of an open table, with what its container keeps about it.
  Structure structureOf(WorkArea& area, Where at = Where::current());
  // Copies the table and memo files, deleted rows included, as a free table without an
  // index, over an older copy.
  void copyTable(WorkArea& source, std::string_view name, Where at = Where::current());
  // Appends the rows of `source` in record order, each value to the field of the same name. Rows
  // marked deleted come along, marked, unless the settings hide them.
  void appendFrom(WorkArea& target, WorkArea& source, Where at = Where::current());
  // What is wrong with the table's index, one line for each finding; empty when it is sound.
  std::vector<std::string> verifyIndex(WorkArea& area, Where at = Where::current());

  // --- Operations that need the table open exclusively (error 110). All leave the pointer on the first row. ---

  // Builds a tag, in place of one of the same name, and makes it the controlling order. A tag
  // that names no collation gets that of the settings; 1915 for one that cannot be built.
  void createTag(WorkArea& area, const TagDefinition& tag, Where at = Where::current());
  // Builds the tags in their order and leaves what createTag would leave for each in turn, but new tags enter the
  // container together; the last becomes the controlling order. A tag that cannot be built ends the call with its
  // error: those before it stay, entered.
  void createTags(WorkArea& area, const std::vector<TagDefinition>& tags, Where at = Where::current());
  void deleteTag(WorkArea& area, std::string_view tag, Where at = Where::current());
  void deleteAllTags(WorkArea& area, Where at = Where::current());
  // These write new files beside the old ones and swap them in only when they are complete.
  void reindex(WorkArea& area, Where at = Where::current());
  // Gives the table exactly these tags, built into a new index file that takes the old one's place only when all are
  // built; with `pack` the deleted rows go as well. Tags that name no collation get that of the settings.
  void replaceTags(WorkArea& area, const std::vector<TagDefinition>& tags, bool pack, Where at = Where::current());
  void pack(WorkArea& area, Where at = Where::current());
  void packMemo(WorkArea& area, Where at = Where::current());
  void zap(WorkArea& area, Where at = Where::current());
  // Gives the table another structure. Every row stays, values go to the field of the same name; the tags are gone.
  void rebuild(WorkArea& area, const Structure& structure, Where at = Where::current());

 private:
  std::optional<std::filesystem::path> findFile(std::string_view name, std::string_view extension) const;
  std::filesystem::path requireFile(std::string_view name, std::string_view extension) const;
  std::filesystem::path newFilePath(std::string_view name, std::string_view extension) const;
  // Opens a table and, for exclusive use, makes sure that nobody the locks cannot show has it open.
  std::unique_ptr<Table> openClaimed(const std::filesystem::path& path, bool exclusive) const;
  void requireUnseen(const std::filesystem::path& path) const;
  void settleEntry(const Table& table);
  std::unique_ptr<Table> openTable(const std::filesystem::path& path, const OpenOptions& options);
  WorkArea& createTable(std::string_view name, Structure structure, std::string_view alias, Container* owner);
  std::string freeAlias(std::string_view alias, std::string_view tableName) const;
  WorkArea& adopt(std::unique_ptr<Table> table, const std::string& alias, std::string_view order);
  bool isExclusive(OpenMode mode) const;
  void requireClosed(const std::filesystem::path& path, bool sharedIsFine) const;
  void inContainerOf(const Table& table, bool changing, const std::function<void(Container&)>& action);
  void alter(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation);
  void alterMember(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation,
                   const std::function<void(Container&)>& record);
  void alterTags(WorkArea& area, const Where& at, const std::function<void(Table&)>& operation);

  Environment environment_;
  std::unique_ptr<Container> container_;
  std::map<std::string, std::unique_ptr<WorkArea>> areas_;
  std::string selected_;
};

}  // namespace xb
