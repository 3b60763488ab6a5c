// An ordered JSON document: objects keep their members in the order added and may hold a name twice.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace platform {

// Text that is not JSON, or a change that does not fit the document. The message may quote the text read, so it is
// made printable and cut short: a log can take it as it is.
class JsonError : public std::runtime_error {
 public:
  explicit JsonError(std::string_view message) : std::runtime_error(quoted(message)) {}
};

// A path joins member names with "." and gives indexes from 0 in brackets: "bill_details[0].item_code", "[2].id".
// The empty path is the value itself; of two members with one name a path means the first.
// A reference to a member or element stays valid while others are added.
class Json {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Json() = default;  // null
  Json(std::string text) : Json(Kind::String, std::move(text)) {}
  Json(std::string_view text) : Json(std::string(text)) {}
  Json(const char* text) : Json(std::string(text)) {}
  static Json boolean(bool value) { return {Kind::Boolean, value ? "true" : "false"}; }
  // Written exactly as given ("12.50"); throws unless that is a JSON number.
  static Json number(std::string digits);
  static Json array() { return {Kind::Array, {}}; }
  static Json object() { return {Kind::Object, {}}; }

  // Reads UTF-8 text, with or without a byte-order mark; numbers keep their digits. Throws JsonError.
  static Json parse(std::string_view text);

  Json(const Json& other);
  Json(Json&& other) noexcept;
  Json& operator=(const Json& other);
  Json& operator=(Json&& other) noexcept;
  ~Json();

  Kind kind() const { return kind_; }

  // Replaces the value at the path where it stands, or adds it at the end of its parent. Objects and arrays on the
  // way are made as needed, skipped elements as null. Throws when the path is malformed or leads through a value of
  // another kind. Like the two append functions it returns the stored value.
  Json& set(std::string_view path, Json value);
  // Adds a member at the end of this object, even if it has one of that name. The name is not read as a path.
  Json& append(std::string name, Json value);
  // Adds an element at the end of this array.
  Json& append(Json value);
  // Room for this many members or elements in all, so that adding them moves none of those before.
  void reserve(std::size_t count);

  // Null when there is nothing at the path.
  const Json* find(std::string_view path) const;
  // A string's value, the compact JSON text of anything else (so "null" for null), empty when there is nothing.
  std::string text(std::string_view path = {}) const;
  // The number of elements of the array at the path; 0 when there is no array.
  std::size_t count(std::string_view path = {}) const;

  // The members or elements by position; only an object has names. Throw std::out_of_range.
  std::size_t size() const { return children_.size(); }
  const Json& at(std::size_t index) const { return *children_.at(index); }
  const std::string& nameAt(std::size_t index) const { return names_.at(index); }

  // Bytes above 127 are written as they are, so a document built in a code page can be converted as a whole.
  std::string compact() const;
  // Two blanks a level, one member or element a line, no line end after the last.
  std::string indented() const;

 private:
  class Builder;
  class Output;
  struct PathStep;

  Json(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  void become(Kind container);
  Json& addChild(Json&& value);
  void addBlock(std::size_t count);
  Json* child(const PathStep& step) const;
  Json& childMadeOnDemand(const PathStep& step);
  void write(Output& out, bool indent, std::size_t depth) const;

  Kind kind_ = Kind::Null;
  std::string text_;  // a number's digits, "true" or "false", a string's value; nothing for null and containers
  std::vector<std::string> names_;
  std::vector<Json*> children_;  // by position, each made in one of the blocks and ended by this value's end
  // The members' or elements' room: blocks that never move while this value stands, so that a reference to one
  // stays valid. The last block has room for `spare_` more, from `next_` on.
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t spare_ = 0;
};

}  // namespace platform
