// Building a whole tag at once: collect the keys, sort them, fill the pages.
#pragma once

#include "xbase/file.h"
#include "xbase/index_key.h"

namespace xb {

class TagBuilder {
 public:
  // Raises for a definition that no tag can have. The layout must outlive the builder.
  TagBuilder(TagDefinition definition, const Layout& layout, uint32_t expectedRows);

  const TagDefinition& definition() const { return definition_; }
  void add(const Row& row);  // in record order, before `finish()`
  // Sorts the keys and fills the leaves; error 1884 for a key twice in a candidate tag.
  void finish();
  // Writes the tag's header and its pages at the offset: once, after `finish()`.
  void writeTo(File& file, uint32_t offset);

 private:
  TagDefinition definition_;
  KeyMaker maker_;
  std::string keys_;
  std::vector<uint32_t> recnos_;
  std::string leaves_;
  Node lastEntries_;  // of each leaf
  enum class Stage { Adding, Finished, Written } stage_ = Stage::Adding;
  std::array<uint32_t, 5> counts_{};
};

}  // namespace xb
