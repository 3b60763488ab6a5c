// A database container (.dbc with .dct and .dcx): a table of objects that says which
// tables belong together and keeps their long names, defaults, rules and triggers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "xbase/structure.h"

namespace xb {

class Table;

class Container {
 public:
  struct Property {
    uint8_t id;
    std::string bytes;  // a text ends in a zero byte
  };

  struct Object {
    int32_t id = 0;
    int32_t parentId = 0;
    std::string type;  // "Table", "Field", "Index", "Relation", "View", ...
    std::string name;
    std::vector<Property> properties;
    uint32_t recno = 0;

    std::string text(uint8_t property) const;  // empty when the object has no such property
    void setText(uint8_t property, const std::string& text);
  };

  enum class Access { Read, Shared, Exclusive };
  Container(const std::filesystem::path& path, Access access);
  static std::unique_ptr<Container> create(const std::filesystem::path& path, uint8_t codePageMark);
  explicit Container(std::unique_ptr<Table> table);
  ~Container();

  const std::filesystem::path& path() const;
  std::vector<Object> tables();
  std::vector<Object> children(const Object& parent, std::string_view type);  // fields come in table order
  std::filesystem::path fileOf(const Object& table) const;
  std::optional<Object> member(const std::filesystem::path& tableFile);

  // Adds to the fields, as the table's file gives them, what the container keeps. Nothing
  // is added when the table is no member or its entry is out of step with the file.
  Structure describe(const std::filesystem::path& tableFile, std::vector<Field> fields);

  // The backlink for a new table; empty when it cannot be a member because another member has its name.
  std::string backlinkFor(const std::filesystem::path& tableFile, const Structure& structure);
  // Enters a table, or brings its entry up to a new structure without tags. Properties that a
  // Structure does not carry (captions, masks) stay with the fields of the same name.
  void enter(const std::filesystem::path& tableFile, const Structure& structure);
  // Whether the member's entry already has this structure: its fields in this order, and the texts it keeps.
  bool holds(const std::filesystem::path& tableFile, const Structure& structure);
  // The tags entered for a member, by name and whether each is a candidate; nothing for a table that is no member.
  std::optional<std::vector<TagDefinition>> enteredTags(const std::filesystem::path& tableFile);
  // These two do nothing for a table that is no member. Relations go with the tags that they rest on.
  void setTags(const std::filesystem::path& tableFile, const std::vector<TagDefinition>& tags);
  // The same for tags whose last `added` were added one after another, each under a name that the table did not
  // have: the entry comes out as setTags would leave it when told after each of them.
  void setTags(const std::filesystem::path& tableFile, const std::vector<TagDefinition>& tags, size_t added);
  void remove(const std::filesystem::path& tableFile);

 private:
  // Objects of the type under that parent (any parent for 0) and with that name (any when empty).
  std::vector<Object> select(std::string_view type, int32_t parentId, std::string_view name = {});
  // Objects whose parent and type pass the test, and with that name (any when empty), in one pass.
  using Wanted = std::function<bool(int32_t parentId, std::string_view type)>;
  std::vector<Object> selectWhere(const Wanted& wanted, std::string_view name = {});
  void editing(const std::function<void()>& edit);
  void save(Object& object);
  void erase(const Object& object);
  // Erases the table's Index objects and the relations that rest on tags not among these; gives the Index objects
  // that stay.
  std::vector<Object> keepOnlyTags(Object& table, const std::vector<TagDefinition>& tags);

  std::unique_ptr<Table> table_;
  // While the container is held alone: the row count and the identifier of the last row after our last append.
  struct Last {
    uint32_t count;
    int32_t id;
  };
  std::optional<Last> last_;
};

}  // namespace xb
