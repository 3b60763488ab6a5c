#include "reindex/check.h"

#include <algorithm>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"
#include "reindex/rebuild.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "xbase/table_set.h"

namespace reindex {
namespace {

namespace fs = std::filesystem;
using runtime::RunError;
using xb::Recovery;

std::string number(int value) { return std::to_string(value); }

// Pads on the left, so numbers line up on the right: "13" in width 10 gets eight blanks. Longer
// text is returned whole, not cut.
std::string inWidth(std::string text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// After the handler's message: the engine's reason and the file it worked on, where the message does not say them.
[[noreturn]] void endProgram(const Run& run, const RunError& error) {
  if (!error.details.empty()) run.ctx.notifier.alarm(runtime::causeOf(error));
  runtime::qkuspend();
}

// The repair tool is a setting of the installation: an absolute path, never looked up and never run by a shell.
std::optional<fs::path> repairTool(const runtime::Context& ctx) {
  const fs::path tool = ctx.getenv("QUORLEX_REPAIR_TOOL");
  if (tool.empty() || !tool.is_absolute() || !fs::is_regular_file(tool)) return std::nullopt;
  return tool;
}

// True when the tool ran; its exit status tells nothing, only the next open does.
bool runRepairTool(Run& run, const fs::path& table) {
  const std::optional<fs::path> tool = repairTool(run.ctx);
  if (!tool) {
    run.ctx.notifier.show("No repair tool is set up for " + table.string());
    return false;
  }
  run.ctx.notifier.show(tool->string() + " " + table.string() + " -my -s");
  try {
    // The arguments go as separate strings, so a blank in the table's path does not split it.
    platform::runProgram({tool->string(), table.string(), "-my", "-s"});
    return true;
  } catch (const std::system_error& failure) {
    // A tool that could not be run ends up here; the false makes xDbfError count the table as
    // damaged.
    run.ctx.notifier.show(tool->string() + ": " + failure.what());
    return false;
  }
}

fs::path tablePath(const Run& run, std::string_view fileName) { return run.ctx.path("data\\" + std::string(fileName)); }

void logDbfError(Run& run, const RunError& error) {
  qkMsg(run.log, "DBFError : '" + run.boundFile + "' ERROR=" + number(error.number) + " msg=" + error.message);
}

bool oneOf(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// --- Handlers ---

Recovery xDbfError(Run& run, const RunError& error) {
  runtime::Context& ctx = run.ctx;
  // Kept before the switch because xDbCheck reads the number after the open is over. With several
  // attempts on one table, the last error is the one that stays.
  run.nerror_ = error.number;
  run.serrormsg_ =
      "xDBFError() Prog='" + run.boundFile + "' Err=" + number(error.number) + " Msg='" + error.message + "'";
  ctx.notifier.show(run.boundFile + " Err=" + number(error.number) + " Msg=" + error.message +
                    " Line=" + number(error.line) + " Prog=" + error.procedure);
  switch (error.number) {
    case xb::err::TableCorrupt:
      // One repair for each table check: xDbCheck sets nfix_ back to 0, the first corruption
      // raises it to 1 and runs the tool, and a second one finds 1 and ends the program.
      if (run.nfix_ == 0) {
        run.nfix_ = 1;
        // Not repaired counts as damage.
        if (!runRepairTool(run, run.boundPath)) run.ferror = true;
        return Recovery::GoOn;
      }
      ctx.notifier.alarm(" Table '" + run.boundPath.string() + "' is corrupted, will need to be restore from Backup !",
                         "Database error");
      // endProgram does not return, which is why this case and the others that end with it need no
      // break.
      endProgram(run, error);
    case xb::err::IndexNotMatch:
      // The index file that does not fit is removed here; openChecked then opens the table without
      // an index.
      if (run.boundPath.has_extension()) xb::removeFile(xb::indexPathOf(run.boundPath));
      return Recovery::GoOn;
    case xb::err::CollationNotAvailable:
      ctx.notifier.alarm(error.message, "xDBFError(Index Error)");
      endProgram(run, error);
    case xb::err::FileAccessDenied:
      ctx.notifier.alarm("  The Database " + run.boundFile + " is In Use.\r" +
                             "  Please exit out of Quorlex in all computers before Indexing the Database",
                         "Quorlex Index");
      endProgram(run, error);
    case xb::err::StructuralCdxMissing:
      // A missing index file is no damage, so ferror stays as it was; openChecked tries again
      // without the index.
      return Recovery::GoOn;
    case xb::err::ReadOnly:
      logDbfError(run, error);
      ctx.notifier.alarm(" Err=" + number(error.number) + "  Msg=" + error.message + "\r Line=" + number(error.line) +
                             " Prog=" + error.procedure + " m.Err=" + number(error.number),
                         "Index Error");
      // The log is closed before the program ends, after the error has been written to it.
      qkLogClose(run.log);
      endProgram(run, error);
    case xb::err::RecordOutOfRange:
    case xb::err::IndexFileMismatch:
    case xb::err::NoOrder:
      // These three set ferror, yet xDbCheck leaves them out when it decides on damage: they
      // concern the index or the position, not the table's data.
      run.ferror = true;
      return Recovery::GoOn;
    default:
      logDbfError(run, error);
      // Of the remaining errors just these two count as damage; the others are written to the log
      // and the run goes on.
      if (error.number == xb::err::NotATable) run.ferror = true;
      if (error.number == xb::err::InvalidMemo) {
        ctx.session.closeAll();
        run.ferror = true;
      }
      return Recovery::GoOn;
  }
}

Recovery errorHandler(Run& run, const RunError& error) {
  runtime::Context& ctx = run.ctx;
  ctx.notifier.show("Err=" + number(error.number) + " Msg=" + error.message + " Line=" + number(error.line) +
                    " Prog=" + error.procedure);
  // Set for every error first; the missing index file is the one case below that takes it back.
  // LetThrough goes on with the flag still set.
  run.ferror = true;
  switch (error.number) {
    case xb::err::CollationNotAvailable:
      ctx.notifier.alarm(error.message, "Index Error");
      endProgram(run, error);
    case xb::err::LetThrough:
      return Recovery::GoOn;
    case xb::err::StructuralCdxMissing:
      run.ferror = false;
      return Recovery::GoOn;
    case xb::err::FileInUseHere:
    case xb::err::FileAccessDenied:
      ctx.notifier.alarm(
          "Please  'Exit'  Quorlex in all the other Workstations before\rattemping to Index Quorlex's database\r"
          "Press any key to continue",
          "Window Size Message");
      endProgram(run, error);
    default:
      return Recovery::GoOn;
  }
}

// Stricter than the other handlers: apart from a missing index file and LetThrough, every error
// ends the program, so tags are not rebuilt past an unknown failure.
Recovery qkError(Run& run, const RunError& error) {
  runtime::Context& ctx = run.ctx;
  switch (error.number) {
    case xb::err::StructuralCdxMissing:
    case xb::err::LetThrough:
      return Recovery::GoOn;
    case xb::err::CollationNotAvailable:
      ctx.notifier.alarm(error.message, "qkError(Index Error)");
      endProgram(run, error);
    default:
      ctx.notifier.alarm(" qkError( " + ctx.sprog_ + " )\r Prog = " + error.procedure + "\r line = " +
                             number(error.line) + "\r Error = " + number(error.number) + "\r Msg = " + error.message,
                         ctx.sprog_);
      endProgram(run, error);
  }
}

Recovery qkErrorXX1(Run& run, const RunError& error) {
  runtime::Context& ctx = run.ctx;
  if (error.number == xb::err::AliasNotFound || error.number == xb::err::FileAccessDenied) {
    // The count lives in the context and is not set back here, so the ten retries are shared by
    // all errors that reach this branch. With naliasretry_ at 9 there is one more retry; at 10 the
    // handler goes on without one.
    if (ctx.naliasretry_ >= 10) return Recovery::GoOn;
    ++ctx.naliasretry_;
    ctx.notifier.show(" Error=13, nAliasRetry_ =" + number(ctx.naliasretry_));
    runtime::vretryerror(ctx);
    ctx.clock.sleep(runtime::kRetryPause);
    return Recovery::Retry;
  }
  ctx.notifier.show("Prog=" + error.procedure + "\rLine=" + inWidth(number(error.line), 10) +
                        "\rError No=" + inWidth(number(error.number), 10) + "\rMsg=" + error.message,
                    "qkErrorXX()");
  return Recovery::GoOn;
}

void bindTableCheck(Run& run, std::string_view fileName) {
  // xDbfError takes the name and path of the table from Run, so both must be set anew for each
  // table; otherwise it would repair, or remove the index of, the table bound before.
  run.boundFile = fileName;
  run.boundPath = tablePath(run, fileName);
  // The lambda holds a reference to run, so the handler must be replaced or cleared before that
  // object goes away.
  run.ctx.errorHandler = [&run](runtime::Context&, const RunError& error) { return xDbfError(run, error); };
}

// --- Opening ---

std::optional<std::string> openChecked(Run& run, std::string_view fileName) {
  xb::Session& session = run.ctx.session;
  const std::string name = "data\\" + std::string(fileName);
  // Holds the number of the latest failed attempt; the decisions below look at it only while there
  // is no alias.
  int failure = 0;
  const auto attempt = [&](bool withoutIndex) -> std::optional<std::string> {
    try {
      return session.use(name, {.mode = xb::OpenMode::Exclusive, .withoutIndex = withoutIndex}).alias();
    } catch (const xb::Error& error) {
      failure = error.number();
      return std::nullopt;
    }
  };
  // Compared with nfix_ after the first attempt, this shows whether the repair was made during
  // this very open: 0 before and 1 after.
  const int fixesBefore = run.nfix_;
  std::optional<std::string> alias = attempt(false);
  // A failed repair has set ferror, so the table is not opened again just to meet the same
  // corruption.
  if (!alias && failure == xb::err::TableCorrupt && fixesBefore == 0 && run.nfix_ == 1 && !run.ferror) {
    alias = attempt(false);  // the repair tool ran; a second 2091 is the handler's to end the run
  }
  // The failure may also come from the attempt after the repair. A corrupt table that is mended
  // but then lacks its index is thus opened three times: with index, again with index, and
  // without.
  if (!alias && oneOf(failure, {xb::err::StructuralCdxMissing, xb::err::IndexNotMatch, xb::err::IndexFileMismatch})) {
    alias = attempt(true);
  }
  return alias;
}

// --- The defaults table before the first step ---

void mendDefaultsIndex(Run& run) {
  xb::Session& session = run.ctx.session;
  try {
    // Only a probe: when the shared open works, the index file is there and nothing needs mending.
    session.use("data\\vDefault.dbf", {.alias = "demend", .mode = xb::OpenMode::Shared});
    session.close("demend");
    return;
  } catch (const xb::Error& error) {
    // Any other failure is the table check's to find.
    if (error.number() != xb::err::StructuralCdxMissing) return;
  }
  bindTableCheck(run, "vDefault.dbf");
  if (const std::optional<std::string> alias = openChecked(run, "vDefault.dbf")) {
    xb::WorkArea& de = session.area(*alias);
    // Tags are made only when the table came without them; if the index turned up after all, it is
    // left as it is.
    if (de.tags().empty()) session.replaceTags(de, schema::tagsOf("vDefault", practiceOf(run)), false);
    qkMsg(run.log, "vDefault.dbf had lost its index file: it is indexed again");
  }
  // From here on a failure must not be blamed on vDefault, to which the handler is still bound.
  run.ctx.errorHandler = nullptr;
  session.closeAll();
}

// --- Duplicate bill items ---

void RemoveDuplicateAccItems(Run& run) {
  runtime::Context& ctx = run.ctx;
  xb::Session& session = ctx.session;
  qkMsg(run.log, "Checking Account Item Duplicate Record");
  bindTableCheck(run, "vaccitem.dbf");
  // Rows already deleted are passed over, so none of them can become the row that the others are
  // compared with.
  session.settings().hideDeleted = true;
  int deleted = 0;
  if (const std::optional<std::string> alias = openChecked(run, "vaccitem.dbf")) {
    xb::WorkArea& vi = session.area(*alias);
    // Record order matters: the stable sort below keeps it within equal keys, which makes the
    // lowest record number the one that stays.
    vi.setOrder("");
    // Gives the place of a field in the raw record, so fields are compared byte by byte with their
    // padding and without conversion.
    const auto span = [&](std::string_view field) {
      const xb::Column& column = vi.column(field);
      return std::pair<int, int>(column.offset, column.length);
    };
    // The parts have fixed widths, so joining them cannot make two different keys look alike, as
    // "1" with "23" and "12" with "3" would without padding.
    const std::vector<std::pair<int, int>> keyParts = {span("location"), span("accnum"), span("ipos")};
    std::vector<std::pair<int, int>> compared;
    for (const char* field : {"billing", "paidby", "qty", "taxamt", "itemamt", "code", "itemcode", "rrp"}) {
      compared.push_back(span(field));
    }
    const auto pick = [](std::string_view record, const std::vector<std::pair<int, int>>& parts) {
      std::string bytes;
      for (const auto& [offset, length] : parts) bytes.append(record.substr(offset, length));
      return bytes;
    };
    // Just the key and the record number are held in memory; the amounts are read again for the
    // rows whose key occurs more than once.
    std::vector<std::pair<std::string, uint32_t>> keys;
    keys.reserve(vi.reccount());
    for (vi.goTop(); !vi.eof(); vi.skip()) keys.emplace_back(pick(vi.row().record(), keyParts), vi.recno());
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each pass handles one run of equal keys, from first up to but not including end, and then
    // jumps to end. A key that occurs once is passed without reading its record.
    for (size_t first = 0; first < keys.size();) {
      size_t end = first + 1;
      while (end < keys.size() && keys[end].first == keys[first].first) ++end;
      if (end - first > 1) {
        vi.goTo(keys[first].second);
        const std::string reference = pick(vi.row().record(), compared);
        for (size_t later = first + 1; later < end; ++later) {
          vi.goTo(keys[later].second);
          // Each later row is measured against the first of its group alone. Of three rows A, B, A
          // with one key the third is deleted; B differs in some amount or code and stays.
          if (pick(vi.row().record(), compared) != reference) continue;
          vi.markDeleted();
          ++deleted;
        }
      }
      first = end;
    }
    // The table keeps its index, which the engine kept up to date: the rebuild replaces it. One that came without
    // an index gets its tags here, so that no way out of the run leaves the bill items without them.
    if (vi.tags().empty()) session.replaceTags(vi, schema::tagsOf("vAccItem", practiceOf(run)), false);
  }
  qkMsg(run.log, "total delete account item record =" + std::to_string(deleted));
  ctx.errorHandler = nullptr;
  session.closeAll();
}

// --- Table check ---

void xDbCheck(Run& run, std::string_view fileName) {
  runtime::Context& ctx = run.ctx;
  bindTableCheck(run, fileName);
  // The three fields describe one table only. Without this reset, damage or a repair from the
  // table before would be taken for this one's.
  run.ferror = false;
  run.nerror_ = 0;
  run.nfix_ = 0;
  const std::optional<std::string> alias = openChecked(run, fileName);
  // ferror alone is not enough: an index that does not match sets it too, but the rebuild makes
  // the indexes anew. A corrupt table that could not be repaired passes this test and is reported.
  if (run.ferror && !oneOf(run.nerror_, {xb::err::RecordOutOfRange, xb::err::IndexFileMismatch, xb::err::NoOrder,
                                         xb::err::StructuralCdxMissing})) {
    qkMsg(run.log, "xDBCheck : Error (" + number(run.nerror_) + ") in " + std::string(fileName));
    qkMsg(run.log, "xDBCheck : File='" + std::string(fileName) + "' (" + run.boundPath.string() + ")");
    // Set but not cleared here, so one damaged table marks the whole run, whatever the tables
    // after it are like.
    ctx.ferror_ = true;
  }
  if (alias) ctx.session.close(*alias);
}

void checkAllTables(Run& run) {
  const fs::path data = run.ctx.path("data");
  for (const char* pattern : {"v*.dbf", "x*.dbf"}) {
    for (const platform::FileInfo& file : platform::listFiles(data, pattern)) {
      xDbCheck(run, file.path.filename().string());
    }
  }
}

}  // namespace reindex
