// A posted record as its list of members, for comparing records member by member: names that repeat and the order
// of the members included.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/json.h"

namespace exporter {

using Member = std::pair<std::string, std::string>;

// Each string member as its path ("keratometry[1].location") and its value, in the order of the text.
inline void listMembers(const platform::Json& value, const std::string& path, std::vector<Member>& members) {
  if (value.kind() == platform::Json::Kind::String) {
    members.emplace_back(path, value.text());
    return;
  }
  const bool isObject = value.kind() == platform::Json::Kind::Object;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string step = isObject ? value.nameAt(i) : "[" + std::to_string(i) + "]";
    listMembers(value.at(i), path.empty() || !isObject ? path + step : path + "." + step, members);
  }
}

inline std::vector<Member> recordMembers(const std::string& json) {
  std::vector<Member> members;
  listMembers(platform::Json::parse(json), "", members);
  return members;
}

// The record kept in the tests' folder.
inline std::vector<Member> goldenMembers(const std::string& name) {
  return recordMembers(platform::readFile(std::string(QX_SOURCE_DIR "/export/tests/") + name));
}

}  // namespace exporter
