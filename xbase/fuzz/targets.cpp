/*
 * Turns one input into the files of a table in a folder, opens them in a Session and reads, walks
 * and changes them, so that damaged bytes reach the engine's readers. seedsFrom joins real files
 * into the form that layOut takes apart again, so the two must agree on the sizes and their order.
 * Each exercise lays the files out before the session opens them, and an Error ends no more than
 * the tolerate around it.
 */
#include "xbase/fuzz/targets.h"

#include "platform/files.h"
#include "xbase/session.h"
#include "xbase/table_set.h"

namespace xb::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSizesLength = 12;
constexpr size_t kMaxSeedSize = 100000;

void layOut(std::string_view input, const fs::path& folder) {
  std::string sizes(input.substr(0, kSizesLength));
  input.remove_prefix(sizes.size());
  // Padded only after the prefix was taken off by the length really found: an input of 5 bytes has
  // no 12 to remove, and the sizes it lacks read as zero.
  sizes.resize(kSizesLength);
  const char* size = sizes.data();
  for (const char* name : {"t.dbf", "t.fpt", "t.cdx"}) {
    // A size past the end is cut to what is left: 4000 stated with 100 bytes remaining gives 100,
    // and the files after it get none.
    const std::string_view bytes = input.substr(0, loadLe<uint32_t>(size));
    fs::remove(folder / name);
    platform::writeFile(folder / name, bytes);
    input.remove_prefix(bytes.size());
    size += 4;
  }
}

void tolerate(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error&) {
  }
}

// Gives the first row the values of the last, and appends them once more.
void changeRows(WorkArea& area) {
  FieldValues values;
  area.goBottom();
  // A value that cannot be read ends the whole change: the Error goes on to the caller's tolerate.
  for (const Column& column : area.columns()) values.push_back({column.name, area.row().value(column)});
  area.goTop();
  tolerate([&] { area.replace(values); });
  tolerate([&] { area.markDeleted(); });
  for (int i = 0; i < 3; ++i) tolerate([&] { area.append(values); });
}

// Seeds leave their container behind, so their tags must name the fields as the table file does.
std::string withShortNames(std::string index, const std::vector<Column>& columns) {
  for (const Column& column : columns) {
    const std::string name = lower(column.name);
    for (size_t at; name.size() > 10 && (at = index.find(name)) != std::string::npos;) {
      // The rest of the name is blanked, not taken out, so that all behind it keeps its place: a
      // name of 13 letters keeps 10 and gets three spaces.
      index.replace(at + 10, name.size() - 10, name.size() - 10, ' ');
    }
  }
  return index;
}

}  // namespace

void exerciseTable(std::string_view input, const fs::path& folder) {
  layOut(input, folder);
  Session session(folder);
  tolerate([&] {
    WorkArea& area = session.use("t", {.mode = OpenMode::Exclusive, .withoutIndex = true});
    for (; !area.eof(); area.skip()) {
      for (const Column& column : area.columns()) tolerate([&] { area.row().value(column); });
    }
    // Has a tolerate of its own, so that the pack below runs even when a change was refused.
    tolerate([&] { changeRows(area); });
    session.pack(area);
  });
}

void exerciseIndex(std::string_view input, const fs::path& folder) {
  layOut(input, folder);
  Session session(folder);
  tolerate([&] {
    WorkArea& area = session.use("t");
    // An index that fails here is still walked and sought below.
    tolerate([&] { session.verifyIndex(area); });
    for (const TagDefinition& tag : area.tags()) {
      tolerate([&] {
        area.setOrder(tag.name);
        for (area.goTop(); !area.eof();) area.skip();
        for (area.goBottom(); !area.bof();) area.skip(-1);
      });
      for (const Value& key : {Value("M"), Value(3), Value(Date{2450269})}) tolerate([&] { area.seek(key); });
    }
    area.setOrder("");
    changeRows(area);
  });
}

std::map<std::string, std::string> seedsFrom(const fs::path& corpus) {
  std::map<std::string, std::string> seeds;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus)) {
    const fs::path& table = entry.path();
    const std::string extension = lower(table.extension().string());
    if (extension != ".dbf" && extension != ".dbc") continue;
    const auto bytesOf = [](const fs::path& path) { return fs::exists(path) ? platform::readFile(path) : ""; };
    Session session;
    const std::string files[] = {
        bytesOf(table), bytesOf(memoPathOf(table)),
        withShortNames(bytesOf(indexPathOf(table)), session.use(table.string(), {.withoutIndex = true}).columns())};
    std::string seed(kSizesLength, '\0');
    for (size_t i = 0; i < std::size(files); ++i) {
      storeLe(&seed[4 * i], static_cast<uint32_t>(files[i].size()));
      seed += files[i];
    }
    // The folder's name tells apart tables of the same name: data/t.dbf becomes data-t.dbf. The
    // limit counts the sizes too.
    if (seed.size() <= kMaxSeedSize) seeds[table.parent_path().filename() += "-" + table.filename().string()] = seed;
  }
  return seeds;
}

std::map<std::string, std::string> regressionsFrom(const fs::path& folder) {
  std::map<std::string, std::string> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    inputs["regression-" + entry.path().filename().string()] = platform::readFile(entry.path());
  }
  return inputs;
}

}  // namespace xb::fuzz
