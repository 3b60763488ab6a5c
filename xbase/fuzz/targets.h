// What the fuzzers do with one input. An input is a table's files, joined: three sizes of four
// bytes each, then the table, the memo file and the index. An engine error is a proper answer.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace xb::fuzz {

// The table and memo readers: every value is read, a row changed, the table packed.
void exerciseTable(std::string_view input, const std::filesystem::path& folder);
// The index reader: every tag is verified, walked both ways and sought, then rows are changed.
void exerciseIndex(std::string_view input, const std::filesystem::path& folder);

// One input for each small table under the folder, by name.
std::map<std::string, std::string> seedsFrom(const std::filesystem::path& corpus);
// The inputs kept in the folder, each a file, by name: those that the fuzzers once stopped on.
std::map<std::string, std::string> regressionsFrom(const std::filesystem::path& folder);

}  // namespace xb::fuzz
