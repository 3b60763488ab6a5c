/*
 * Carries one reindex run from its command words to its exit code. sorvekRun wraps sorvekMain,
 * which keeps clear of the connector, puts up the index marker and passes control to reindexRun
 * for the log, the checks, the rebuild and the weekly steps. They share one Run, whose context
 * holds the table session, the current error handler and ferror_, the flag by which a check stops
 * the run before any tag is rebuilt. The order counts: the configuration and the country must be
 * read before the rebuild, since both decide which tags a table gets.
 */
#include "reindex/run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "reindex/check.h"
#include "reindex/rebuild.h"
#include "reindex/weekly.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/marker_file.h"
#include "runtime/paths.h"
#include "runtime/process_marker.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace reindex {
namespace {

namespace fs = std::filesystem;
using runtime::Context;
using std::chrono::seconds;

constexpr seconds kConnectorWait{30};
// Measured from the marker's last change; an older marker is taken as left behind.
constexpr seconds kStaleConnector{300};

std::string clockTime(const Context& ctx) {
  const xb::DateTime::Hms time = ctx.clock.now().hms();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

void removeIndexMarker(Context& ctx) {
  // With an error code instead of an exception, a marker that is missing or cannot be removed does
  // not disturb the caller.
  std::error_code ignored;
  fs::remove(ctx.path(kIndexMarker), ignored);
}

// --- The connector ---

// The most that a marker of the connector holds.
constexpr std::uint64_t kLargestMarker = 4096;

// Ends the pass that the marker names, and only when that process is a syncwell still running since then. A marker
// that is no file of the connector's (a link, a pipe, a folder) names no process.
void KillSyncwell(Context& ctx, const fs::path& marker) {
  std::string text;
  try {
    text = platform::readPlainFile(marker, kLargestMarker);
  } catch (const std::system_error& unread) {
    ctx.notifier.show("The connector's marker names no process: " + platform::printable(unread.what()));
    // A normal return lets handshake remove the marker and go on; an exception would keep the run
    // out.
    return;
  }
  const std::optional<runtime::MarkedProcess> named = runtime::readProcessMarker(text);
  if (!named) return;
  for (const platform::RunningProcess& process : platform::findProcesses("syncwell")) {
    // The system gives process numbers out again, so the number alone could name a stranger; the
    // start time must agree as well.
    if (process.id != named->id || platform::processStartTime(process.id) != named->started) continue;
    if (!platform::terminateProcess(process.id))
      throw std::runtime_error("cannot end process " + std::to_string(process.id));
  }
}

// True when the run may go on.
bool handshake(Run& run) {
  Context& ctx = run.ctx;
  const fs::path marker = ctx.path(kConnectorMarker);
  if (!fs::exists(marker)) return true;
  ctx.notifier.show("Waiting for Syncwell Job finish running ... ");
  ctx.clock.sleep(kConnectorWait);
  const std::optional<platform::FileInfo> info = platform::fileInfo(marker);
  // The marker went away during the wait, so the connector has finished.
  if (!info) return true;
  // The age includes the wait just made: a marker last written 290 seconds before the run began is
  // about 320 seconds old here and counts as stale.
  if (ctx.clock.instant() - info->modified > kStaleConnector) {
    try {
      KillSyncwell(ctx, marker);
      // Reached when KillSyncwell did not throw. If the process could not be ended, the marker
      // stays and the run is refused.
      fs::remove(marker);
    } catch (const std::exception&) {
      ctx.notifier.alarm("Can not delete file SyncwellProcessLock.txt", "Error");
      return false;
    }
    return true;
  }
  ctx.notifier.alarm(
      "Can not start index process since Syncwell Job is running, please try again in a few minutes from now.",
      "Warning");
  return false;
}

// --- Start-up ---

void qkenvinit(Context& ctx) {
  // The caller's handler is dropped and its tables are closed; reindexRun installs a handler of
  // its own for each phase.
  ctx.errorHandler = nullptr;
  ctx.session.closeAll();
  ctx.session.closeContainer();
  xb::Settings& settings = ctx.session.settings();
  settings.hideDeleted = true;
  settings.exclusive = false;
  settings.exact = false;  // a comparison reaches as far as the right-hand text
  settings.dates = {.order = xb::DateOrder::Dmy, .century = true};
  settings.searchPath = {"Data"};
  ctx.fdebug_ = false;
  ctx.scountry_.clear();
  ctx.slocation_ = "   ";
}

int component(std::string_view text, int fallback) {
  const std::string_view trimmed = platform::trim(text);
  if (trimmed.empty()) return fallback;
  long value = std::strtol(std::string(trimmed).c_str(), nullptr, 10);
  // Clamping before the cast keeps huge numbers in range: "300" gives 255, "-5" gives 0. Text
  // without digits, such as "abc", gives 0 and not the fallback, which is for blank text.
  return static_cast<int>(std::clamp(value, 0L, 255L));
}

void setRunValues(Context& ctx) {
  ctx.sprog_ = ctx.sproc_ = ctx.userid_ = "Sorvek";
  ctx.sversion_ = std::string("Version  ") + runtime::kVersion;
  ctx.slocation_ = "   ";
  ctx.srights_ = std::string(100, ' ');
  ctx.fdebug_ = false;
  ctx.flocation_ = runtime::vmultibranch(ctx);
  // Cleared before the checks, so that a flag left by earlier work cannot stop this run.
  ctx.ferror_ = false;
  ctx.naliasretry_ = 0;
}

void writeStoreLines(Run& run) {
  Context& ctx = run.ctx;
  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  // With no row in vDefault the lines are still written, with empty values.
  const auto field = [&](const char* name) { return de.eof() ? std::string() : de.trimmed(name); };
  qkMsg(run.log, "");
  qkMsg(run.log, "Sorvek() : " + field("lic") + ", " + field("suburb") + " " + ctx.sversion_);
  qkMsg(run.log, "Email Address =" + field("emailaddr"));
  qkMsg(run.log, "Email Name=" + field("emailname"));
  qkMsg(run.log, "SMTP=" + field("mailserver"));
  runtime::vdefaultclose(ctx, opened);
  qkMsg(run.log, "");
  qkMsg(run.log, "Time : " + clockTime(ctx));
  qkMsg(run.log, "Checking Quorlex's database");
}

template <xb::Recovery (*Handler)(Run&, const runtime::RunError&)>
void install(Run& run) {
  // The handler holds the run by reference, so the Run must outlive every use of it.
  run.ctx.errorHandler = [&run](Context&, const runtime::RunError& error) { return Handler(run, error); };
}

void checkDefaults(Run& run) {
  Context& ctx = run.ctx;
  qkMsg(run.log, "Checking vDefault.dbf database");
  bindTableCheck(run, "vDefault.dbf");
  const std::optional<std::string> alias = openChecked(run, "vDefault.dbf");
  // Without the table the country stays empty, as qkenvinit left it.
  if (!alias) return;
  xb::WorkArea& de = ctx.session.area(*alias);
  de.setOrder("");
  de.goTop();
  if (!de.eof()) {
    de.lockRecord();
    // Read from the first row before the loop below can mark that row deleted. practiceOf uses the
    // country to choose the conditional tags.
    ctx.scountry_ = platform::upper(de.trimmed("country"));
    de.unlock();
    for (; !de.eof(); de.skip()) {
      if (de.trimmed("lic").empty()) de.markDeleted();
    }
  }
  ctx.session.close(*alias);
}

void checkPatients(Run& run) {
  Context& ctx = run.ctx;
  install<errorHandler>(run);
  qkMsg(run.log, "Checking Patient database");
  bindTableCheck(run, "vPatient.dbf");
  const std::optional<std::string> alias = openChecked(run, "vPatient.dbf");
  if (run.ferror) {
    ctx.notifier.show(run.serrormsg_);
    qkMsg(run.log, "Error in Patient database");
    qkMsg(run.log, run.serrormsg_);
    // run.ferror speaks for the open just tried; ctx.ferror_ lasts until reindexRun looks at it,
    // so the remaining checks still run first.
    ctx.ferror_ = true;
  }
  if (alias) ctx.session.close(*alias);
  ctx.errorHandler = nullptr;
  ctx.session.closeAll();
}

void resetInUse(Run& run) {
  Context& ctx = run.ctx;
  qkMsg(run.log, "Checking Indexes 1");
  xb::WorkArea& de = ctx.session.use("vDefault", {.mode = xb::OpenMode::Exclusive});
  const std::string alias = de.alias();
  de.setOrder("");
  de.goTop();
  // An empty table or a row that cannot be locked leaves the counter as it is, and the run goes
  // on.
  if (!de.eof() && de.lockRecord()) {
    if (de.number("usecount") > 0) {
      de.replace({{"findex", "N"}, {"usecount", 0}});
      ctx.scountry_ = platform::upper(de.trimmed("country"));
    }
    de.unlock();
  }
  ctx.session.close(alias);
}

void startOrdwin(Context& ctx) {
  // A missing program is no error; the run then ends without starting it.
  if (const auto program = runtime::programFile(ctx, {"ordwin.exe", "ordwin"})) {
    platform::startProgram({program->string()}, ctx.folder());
  }
}

bool reindexRun(Run& run) {
  Context& ctx = run.ctx;
  // 1: the log and the store.
  run.log.create(ctx.folder() / kLogName);
  // The run goes on without a log, as qkMsg then writes nothing and still gives true.
  if (!run.log.isOpen()) ctx.notifier.logUnwritable(kLogName, std::strerror(errno));
  ctx.notifier.show("Table selection " + run.words.sdb + ", pack " + (run.words.fpack ? "on" : "off") +
                    ", consult checks " + (run.words.fcheckvc ? "on" : "off"));
  // Comes before writeStoreLines, the first step here that opens vDefault.
  mendDefaultsIndex(run);
  writeStoreLines(run);
  // 2 and 3: the run's values, exclusive opens, the configuration and its collation.
  ctx.session.settings().searchPath = {"Data"};
  setRunValues(ctx);
  // Set after the store lines, which are read under the shared mode of qkenvinit; opens that
  // follow this default are exclusive.
  ctx.session.settings().exclusive = true;
  install<errorHandler>(run);
  runtime::quorlexconfig(ctx);
  runtime::vConfigInit(ctx);
  const std::string collate = platform::upper(platform::trim(ctx.oquorlex_->collate));
  // The collation decides the order of text keys, so it has to stand before any tag is built.
  // MACHINE orders by byte value.
  ctx.session.settings().collate = collate.empty() ? "MACHINE" : collate;
  // 4 to 7: the checks.
  checkDefaults(run);
  checkPatients(run);
  RemoveDuplicateAccItems(run);
  qkMsg(run.log, "Checking All Tables");
  checkAllTables(run);
  ctx.errorHandler = nullptr;
  if (ctx.ferror_) {
    qkMsg(run.log, "Please fix problem in database before Indexing");
    ctx.notifier.alertLine(std::string("Please fix problem in database before Indexing (") + kLogName +
                           " tells which table)");
    qkLogClose(run.log);
    ctx.notifier.show("Press any Key to continue ......");
    return false;
  }
  // 9: the rebuild.
  qkMsg(run.log, "Finish Checking Quorlex database");
  install<errorHandler>(run);
  qkMsg(run.log, "Erasing CDX files");
  // The rebuild opens each table exclusively, which a table still open from the checks could
  // prevent.
  ctx.session.closeAll();
  install<qkError>(run);
  qkMsg(run.log, "Starting Indexing Tables");
  SorvekXX(run);
  qkMsg(run.log, "Finish Indexing");
  ctx.session.closeAll();
  // 10 and 11: the in-use counter and the weekly steps.
  resetInUse(run);
  qkMsg(run.log, "Checking Indexes 2");
  if (vLastIndexDateCheck(run)) {
    if (runWeeklySteps(run)) {
      // The date moves on just when every weekly step ran, so that a failed one is tried again at
      // the next run.
      vLastIndexDateUpdate(run);
    } else {
      qkMsg(run.log, "The weekly checks did not all run: they are due again at the next run");
    }
  }
  // 12 to 14.
  startOrdwin(ctx);
  DeleteOrderJsonFile(run);
  ctx.notifier.show("Indexing Completed!");
  qkMsg(run.log, "Indexing completed " + clockTime(ctx));
  qkMsg(run.log, "");
  qkLogClose(run.log);
  return true;
}

}  // namespace

CommandWords readCommandWords(runtime::Words words) {
  // A word with a leading "-" is a misspelt option, never a table selection.
  if (words.size() > 4 || (!words.empty() && words[0].starts_with('-'))) runtime::endWithUsage(kSorvekUsage);
  // Words count by place, and one that does not fit its place is ignored: "sorvek ALL NO" turns
  // nothing off, since NO stands where PACK belongs and the third word is missing.
  const auto word = [&](size_t at) { return at < words.size() ? platform::upper(words[at]) : std::string(); };
  CommandWords read;
  if (!words.empty()) read.sdb = word(0);
  read.fpack = word(1) == "PACK";
  read.fcheckvc = word(2) != "NO";
  read.fskiptable = word(3) == "YES";
  return read;
}

int qkRGB(std::string_view text, int red, int green, int blue) {
  int values[3] = {red, green, blue};
  for (int& value : values) {
    const size_t comma = text.find(',');
    // The value still holds its default here: "10,,300" with defaults 1, 2, 3 gives 10, 2, 255.
    value = component(text.substr(0, comma), value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  // For example 210, 210, 255 gives 210 + 53760 + 16711680 = 16765650.
  return values[0] + 256 * values[1] + 65536 * values[2];
}

void vFormColour(Run& run) {
  run.nformback_ = qkRGB("", 210, 210, 255);
  run.nmodalback_ = qkRGB("", 255, 255, 200);
  run.ncntlback_ = qkRGB("", 220, 220, 220);
}

bool Run::selects(std::string_view code) const {
  if (code.empty()) return true;
  const bool all = words.sdb.find("ALL") != std::string::npos;
  // The match is by substring, so codes can be written together: "ABCD" selects the blocks AB and
  // CD, but also BC.
  return all || (code != "ALL" && words.sdb.find(code) != std::string::npos);
}

// Binary mode keeps the CR LF that qkMsg writes from being changed on Windows.
void IndexLog::create(const fs::path& file) { file_.open(file, std::ios::binary | std::ios::trunc); }

bool qkMsg(IndexLog& log, std::string_view text) {
  if (!log.file_.is_open()) return true;
  log.file_ << text << "\r\n";
  // Flushed line by line, so that after a sudden end the log still shows the last step begun.
  log.file_.flush();
  return true;
}

bool qkLogClose(IndexLog& log) {
  if (log.file_.is_open()) log.file_.close();
  return true;
}

namespace {

// Each line of a text whose lines end with a carriage return, a line feed or both.
void qkMsgLines(IndexLog& log, std::string_view text) {
  for (std::string_view rest = text;;) {
    const size_t end = rest.find_first_of("\r\n");
    qkMsg(log, rest.substr(0, end));
    if (end == std::string_view::npos) return;
    // CR LF counts as one line end, or an empty line would appear between two lines. A text that
    // ends with a line end gives one empty line more.
    rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
  }
}

}  // namespace

bool sorvekMain(Context& ctx, runtime::Words words) {
  // Declared before errorLog and so destroyed after it: the redirected error log refers to this
  // run until the caller's is back.
  Run run(ctx, readCommandWords(words));
  // What ends the run goes into its log as well, while that is open; the caller's error log comes back afterwards.
  const runtime::OnExit errorLog(
      ctx, [&ctx, previous = std::exchange(ctx.notifier.errorLog, [&run](const std::string& text) {
                    qkMsgLines(run.log, text);
                  })] { ctx.notifier.errorLog = previous; });
  if (!handshake(run)) {
    removeIndexMarker(ctx);
    return false;
  }
  // Put up after the handshake, so a run that was kept out does not create it.
  const runtime::MarkerFile marker(ctx.path(kIndexMarker));  // goes however the run is left, signals too
  qkenvinit(ctx);
  vFormColour(run);
  return reindexRun(run);
}

runtime::ExitCode sorvekRun(Context& ctx, runtime::Words words) {
  // The run writes its dates in a form of its own; the caller's, whose log goes on afterwards, is left as it was.
  const xb::DateFormat dates = ctx.session.settings().dates;
  const runtime::ExitCode code = runtime::runMain(ctx, [&] { return sorvekMain(ctx, words); });
  ctx.session.settings().dates = dates;
  return code;
}

}  // namespace reindex
