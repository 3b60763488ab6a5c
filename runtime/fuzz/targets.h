// What the fuzzers of the readers of outside text do with one input: the text is read, and whatever was read is
// used as the programs use it. An error the reader reports is a proper answer; anything else is a fault.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace runtime::fuzz {

// An xBase expression over a table of every kind of field: parsed, then evaluated over an empty and a full row.
void exerciseExpression(std::string_view input);
// A JSON text: parsed, walked and written again; its first number goes through the fragment helpers.
void exerciseJson(std::string_view input);
// A Quorlex.ini, read for a location of a practice of several, then listed.
void exerciseIni(std::string_view input);
// A supplier's CSV file, read whole and in pieces.
void exerciseCsv(std::string_view input);
// A key file's text, a line break, then a stored setting: the setting decrypted under that key.
void exerciseSettings(std::string_view input);
// A date, date-time or number text, and a process marker.
void exerciseDates(std::string_view input);

// The inputs kept in a folder, one a file, by name: seeds, or those that the fuzzers once stopped on.
std::map<std::string, std::string> inputsFrom(const std::filesystem::path& folder);

}  // namespace runtime::fuzz
