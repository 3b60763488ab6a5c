/*
 * Hands one input to a reader, then uses the result, and swallows just the exception type by which
 * that reader reports bad text. Whatever else is thrown leaves the function and stops the fuzzer
 * or fails the replay. Readers that need a context share one program over one temporary folder, so
 * files written for one input are still there for the next. Expressions run against a fixed layout
 * and two records built once.
 */
#include "runtime/fuzz/targets.h"

#include <stdexcept>

#include "platform/crypto.h"
#include "platform/csv.h"
#include "platform/files.h"
#include "platform/json.h"
#include "runtime/configuration.h"
#include "runtime/encryption.h"
#include "runtime/json_fragments.h"
#include "runtime/outside_text.h"
#include "runtime/process_marker.h"
#include "testkit/temp_dir.h"
#include "testkit/test_program.h"
#include "xbase/error.h"
#include "xbase/expression.h"

namespace runtime::fuzz {
namespace {

namespace fs = std::filesystem;

// Reported comes first so that a caller names it alone and Action is deduced. An exception of
// another type passes through, which is how a fault shows.
template <typename Reported, typename Action>
void tolerate(Action action) {
  try {
    action();
  } catch (const Reported&) {
  }
}

// One program over an empty folder, for the readers that need a context.
testkit::TestProgram& program() {
  // The folder is declared before the program that works in it: statics are destroyed in reverse
  // order, so it outlives the program.
  static const testkit::TempDir folder;
  static testkit::TestProgram program(folder.path());
  return program;
}

const xb::Layout& everyKind() {
  static const xb::Layout layout({
      {.name = "NAME", .type = 'C', .length = 20},
      {.name = "VARYING", .type = 'V', .length = 10, .nullable = true},
      {.name = "AMOUNT", .type = 'N', .length = 10, .decimals = 2},
      {.name = "RATE", .type = 'F', .length = 12, .decimals = 4},
      {.name = "COUNT", .type = 'I', .length = 4},
      {.name = "PRICE", .type = 'Y', .length = 8},
      {.name = "RATIO", .type = 'B', .length = 8, .decimals = 2},
      {.name = "DAY", .type = 'D', .length = 8},
      {.name = "STAMP", .type = 'T', .length = 8},
      {.name = "FLAG", .type = 'L', .length = 1},
  });
  return layout;
}

// Values pair with columns by position, "Smith, Jane" with NAME and true with FLAG. A column
// inserted in everyKind needs its value at the same place here.
std::string fullRecord(const xb::Layout& layout) {
  std::string record = layout.blankRecord();
  const xb::Value values[] = {"Smith, Jane", "ab", 1234.56, -0.5, 42, 99.95, 1e300,
                              xb::Date::fromYmd(2024, 3, 5), xb::DateTime::of(xb::Date::fromYmd(2024, 3, 5), 10, 0, 0),
                              true};
  for (size_t i = 0; i < std::size(values); ++i) layout.store(layout.columns()[i], values[i], record);
  return record;
}

}  // namespace

void exerciseExpression(std::string_view input) {
  const xb::Layout& layout = everyKind();
  static const std::string records[] = {layout.blankRecord(), fullRecord(layout)};
  tolerate<xb::Error>([&] {
    const xb::Expression expression(input, layout);
    for (const std::string& record : records) {
      const xb::Row row(layout, record.data(), 1, nullptr);
      for (const bool exact : {false, true}) {
        // Each evaluation has its own guard, so an error on the blank record does not keep the
        // full one, or the other exactness, from being tried.
        tolerate<xb::Error>([&] {
          const xb::Value value = expression.evaluate(row, exact);
          if (expression.kind() == xb::Value::Kind::Logical) expression.holds(row, exact);
          std::string key;
          if (expression.kind() == xb::Value::Kind::Text) expression.appendKeyText(row, key);
          (void)value;
        });
      }
    }
  });
}

void exerciseJson(std::string_view input) {
  tolerate<platform::JsonError>([&] {
    const platform::Json json = platform::Json::parse(input);
    (void)json.compact();
    for (const char* name : {"id", "event_timestamp", "status", "expires_in"}) {
      (void)json.text(name);
      (void)GetDateTimeValue(json.text(name));
    }
  });
  // Reads the raw input as a number, whether or not it parsed as JSON above.
  const xb::Value number = xb::val(input);
  // The numbers must come out as JSON that reads again; a text is written as it was given, in whatever encoding.
  platform::Json numbers = platform::Json::object();
  // From here on nothing is tolerated: a JsonError from parsing our own output escapes as a fault.
  vaddItemNumber(numbers, "n", number.number());
  vaddItem(program().ctx, numbers, {{"n", number}});
  (void)platform::Json::parse(numbers.compact());
  platform::Json texts = platform::Json::object();
  vaddItem(program().ctx, texts, {{"t", xb::Value(std::string(input))}});
  (void)texts.compact();
  (void)GetTimeZone2(number);
  (void)GetTimeZone2(std::string(input));
  (void)vNumberSideSymbol(number);
}

void exerciseIni(std::string_view input) {
  testkit::TestProgram& at = program();
  clsQuorlex configuration(at.ctx);
  // Both reads fill the same object, and an error in the first skips the second. The listing then
  // runs on whatever was filled by that point.
  tolerate<std::invalid_argument>([&] {
    readQuorlexIni(input, {"AAA", true}, configuration, *at.ctx.switches);
    readQuorlexIni(input, {}, configuration, *at.ctx.switches);
  });
  (void)listProperties(configuration);
}

void exerciseCsv(std::string_view input) {
  tolerate<std::runtime_error>([&] { (void)platform::readCsv(input); });
  tolerate<std::runtime_error>([&] {
    size_t rows = 0;
    platform::CsvStream stream([&](platform::CsvRow&) { ++rows; });
    // Pieces of seven characters make quotes and line breaks fall across feeds; 16 characters
    // arrive as 7, 7 and 2.
    for (size_t at = 0; at < input.size(); at += 7) stream.feed(input.substr(at, 7));
    stream.finish();
  });
}

void exerciseSettings(std::string_view input) {
  testkit::TestProgram& at = program();
  // The first line break alone divides the input: "abc\nxyz" gives key text "abc" and setting
  // "xyz". Without one, the whole input is key text and the setting is empty.
  const size_t lineEnd = input.find('\n');
  const std::string_view keyText = input.substr(0, lineEnd);
  const std::string_view setting = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  // Written before the decryption below, replacing the key file of the previous input.
  platform::writeFile(at.ctx.folder() / "Quorlex.key", keyText);
  (void)looksEncrypted(setting);
  (void)TessorDecryptString(at.ctx, setting);
  // A fixed key, so that the cipher meets the setting whatever the key text was.
  static const platform::AesCipher cipher(std::string(64, 'a'));
  (void)cipher.decrypt(setting);
}

// Nothing is tolerated here: these readers have to answer bad text with a return value, not an
// exception.
void exerciseDates(std::string_view input) {
  (void)GetDateTimeValue(input);
  (void)GetDateValue(input);
  (void)readNumber(input);
  (void)readWholeNumber(input);
  (void)readProcessMarker(input);
  (void)xb::str(xb::val(input), 20, 4);
}

std::map<std::string, std::string> inputsFrom(const fs::path& folder) {
  std::map<std::string, std::string> inputs;
  // A target without such a folder gets an empty map, not an error. Subfolders are not entered,
  // and the map's order by name keeps replays in the same sequence.
  if (!fs::is_directory(folder)) return inputs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs[entry.path().filename().string()] = platform::readFile(entry.path());
  }
  return inputs;
}

}  // namespace runtime::fuzz
