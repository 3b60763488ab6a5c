#include "runtime/change_log.h"

#include <algorithm>

#include "platform/files.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "xbase/session.h"

namespace runtime {
namespace {

constexpr char kLogAlias[] = "qklogtable";

// Tables that the customer company QZ keeps out of its transaction log, and then out of the other two as well.
constexpr std::string_view kSkippedForQz[] = {
    "vemail",   "vappform", "vdefault", "vitem",    "vcode",    "vdoctor", "vhcpcfg", "vlencode",
    "vlens",    "vuser",    "vhic",     "vsupplir", "vsuactno", "vstaff",  "xreport", "xsuburb",
    "vbanking", "vcsale",   "vcsitem",  "xsuinv",   "xsinvitm", "xsuppay",
};

struct LogFolder {
  const char* folder;
  bool clsQuorlex::*on;
  xb::OpenMode mode;
};

constexpr LogFolder kFolders[] = {
    {"xLog", &clsQuorlex::ftranslog, xb::OpenMode::Shared},
    {"LogH", &clsQuorlex::fmultibrlog, xb::OpenMode::Shared},
    {"LogB", &clsQuorlex::flocalbrlog, xb::OpenMode::Default},
};

bool skipped(const clsQuorlex& configuration, std::string_view table) {
  if (!configuration.ftranslog || xb::upper(configuration.company) != "QZ") return false;
  const std::string name = xb::lower(table);
  return std::find(std::begin(kSkippedForQz), std::end(kSkippedForQz), name) != std::end(kSkippedForQz);
}

// The source row, every field with its memo, as the log table is to hold it.
xb::FieldValues copyOf(const xb::WorkArea& source, bool deletion) {
  xb::FieldValues values;
  for (const xb::Column& column : source.columns()) values.push_back({column.name, source.get(column.name)});
  if (deletion) {
    const auto delflag = std::find_if(values.begin(), values.end(),
                                      [](const xb::FieldValue& value) { return xb::lower(value.field) == "delflag"; });
    // A source without the field cannot log a deletion: the log table has no such field either, and refuses it.
    if (delflag == values.end()) {
      values.push_back({"delflag", "Y"});
    } else {
      delflag->value = "Y";
    }
  }
  return values;
}

void logInto(Context& ctx, const LogFolder& target, const std::string& logTable, xb::WorkArea& source, bool deletion) {
  const OnExit closed(ctx, [&] { ctx.session.close(kLogAlias); });
  if (!ctx.fileExists(logTable + ".dbf")) {
    qkmkdir(ctx, target.folder);
    ctx.session.createFree(logTable, ctx.session.structureOf(source), kLogAlias);
    ctx.session.close(kLogAlias);
  }
  xb::FieldValues values = copyOf(source, deletion);
  xb::WorkArea& log = ctx.session.use(logTable, {.alias = kLogAlias, .mode = target.mode, .again = true});
  if (log.hasField("modified") && log.column("modified").type == 'T') {
    const auto modified = std::find_if(
        values.begin(), values.end(), [](const xb::FieldValue& value) { return xb::lower(value.field) == "modified"; });
    if (modified == values.end() || modified->value.empty()) values.push_back({"modified", ctx.clock.now()});
  }
  log.append(values);
  log.unlock();
}

}  // namespace

bool qklog(Context& ctx, std::string_view table, std::string_view, std::string_view alias, std::string_view deleted) {
  if (!ctx.oquorlex_) return false;
  clsQuorlex& configuration = *ctx.oquorlex_;
  if (skipped(configuration, table)) return true;

  const bool deletion = deleted == "Y";
  for (const LogFolder& target : kFolders) {
    if (!(configuration.*target.on)) continue;
    const std::string logTable = std::string(target.folder) + "\\" + std::string(table);
    const auto failure = guarded(ctx, [&] {
      if (!platform::isPlainFileName(table)) throw std::invalid_argument("not a table name");
      logInto(ctx, target, logTable, ctx.session.area(alias), deletion);
    });
    if (failure) {
      configuration.LogMsg("qkLog() : failed to log " + std::string(table) + " in " + target.folder + " : " +
                           failure->message);
    }
  }
  guarded(ctx, [&] { ctx.session.select(alias); });
  return true;
}

}  // namespace runtime
