// The engine's index work from the command line, for tests, benchmarks and checks:
//   xbindex reindex TABLE
//   xbindex verify TABLE
//   xbindex tag TABLE NAME EXPRESSION [--for EXPR] [--descending] [--unique|--candidate] [--collate NAME]
// A failure prints the engine's error number and message and exits 2; `verify` exits 1 on findings.
#include <iostream>

#include "xbase/session.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = R"(Usage: xbindex reindex TABLE
       xbindex verify TABLE
       xbindex tag TABLE NAME EXPRESSION [--for EXPR] [--descending] [--unique|--candidate] [--collate NAME]
reindex  rebuilds every tag of the table's index, each under its own collation
verify   prints what is wrong with the index, one line each; exits 1 when anything is
tag      builds one tag, in place of one of the same name (collation MACHINE unless named)
)";

struct Command {
  std::string verb;
  fs::path table;
  // Filled in for the verb tag only; parse refuses options with the other verbs.
  xb::TagDefinition tag;
};

// Options may stand anywhere among the plain words, whose order alone gives them their meaning:
// verb, table, name, expression.
std::optional<Command> parse(const std::vector<std::string>& words) {
  Command command;
  std::vector<std::string> plain;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool valued = word == "--for" || word == "--collate";
    // Checked once for both options that take a value, so the ++i in the branches below cannot run
    // past the last word.
    if (valued && i + 1 >= words.size()) return std::nullopt;
    if (word == "--for") {
      command.tag.filter = words[++i];
    } else if (word == "--collate") {
      command.tag.collation = words[++i];
    } else if (word == "--descending") {
      command.tag.descending = true;
    } else if (word == "--unique") {
      command.tag.unique = true;
    } else if (word == "--candidate") {
      command.tag.candidate = true;
    } else if (word.starts_with("--")) {
      return std::nullopt;
    } else {
      plain.push_back(word);
    }
  }
  if (plain.size() < 2) return std::nullopt;
  command.verb = plain[0];
  command.table = plain[1];
  const bool tagging = command.verb == "tag";
  // Four plain words for tag, two for the others. The two kinds of uniqueness exclude each other.
  if (plain.size() != (tagging ? 4u : 2u) || (command.tag.unique && command.tag.candidate)) return std::nullopt;
  if (!tagging && command.verb != "reindex" && command.verb != "verify") return std::nullopt;
  // A definition that differs from a fresh one shows that an option was given, which reindex and
  // verify do not take.
  if (!tagging && command.tag != xb::TagDefinition{}) return std::nullopt;
  if (tagging) {
    command.tag.name = plain[2];
    command.tag.key = plain[3];
    if (command.tag.collation.empty()) command.tag.collation = "MACHINE";
  }
  return command;
}

int run(const Command& command) {
  // The session works in the table's own folder; a bare name such as items.dbf has no parent path
  // and means the current one.
  const fs::path folder = command.table.has_parent_path() ? command.table.parent_path() : fs::path(".");
  xb::Session session(folder);
  const std::string name = command.table.filename().string();
  if (command.verb == "verify") {
    // Checking is content with shared use, while both verbs that rewrite the index below open the
    // table exclusively.
    const std::vector<std::string> findings = session.verifyIndex(session.use(name, {.mode = xb::OpenMode::Shared}));
    for (const std::string& finding : findings) std::cout << finding << '\n';
    return findings.empty() ? 0 : 1;
  }
  xb::WorkArea& area = session.use(name, {.mode = xb::OpenMode::Exclusive});
  if (command.verb == "reindex") {
    session.reindex(area);
  } else {
    session.createTag(area, command.tag);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Command> command = parse({argv + 1, argv + argc});
  if (!command) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    return run(*command);
  } catch (const std::exception& error) {  // an engine error reads "error N: message [file] (operation)"
    std::cerr << "xbindex: " << error.what() << '\n';
  }
  // Reached only after an exception, so a failure and a wrong command line both give 2, and 1 is
  // left to mean findings.
  return 2;
}
