/*
 * Runs the steps of any record kind around one row of its table. runExport tests the switch,
 * withTables opens the tables, and the kind's function then drives an Export: local copy, counted
 * attempt, content, post, marks. The count taken by countAttempt() links the steps, as markSent()
 * and giveBackAttempt() compare it with the row to notice changes by others. Guards undo the
 * settings, orders and positions on every way out.
 */
#include "export/engine.h"

#include <exception>
#include <span>

#include "export/content.h"
#include "link/log.h"
#include "link/sftp_settings.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "runtime/settings.h"
#include "runtime/tables.h"
#include "runtime/text.h"

namespace exporter {
namespace {

using runtime::Context;
using runtime::OnExit;

constexpr int kLockSeconds = 3;
constexpr int kMostAttempts = 4;

// Opens the first table and calls itself for the rest, so each guard lives on the stack until the
// work is done and the tables are restored in reverse order.
Outcome withTables(Context& ctx, std::span<const Kind::Table> tables, const std::function<Outcome()>& work) {
  if (tables.empty()) return work();
  const Kind::Table& first = tables.front();
  if (first.file.empty()) {
    runtime::vopendb(ctx, first.code);
  } else {
    runtime::selectTable(ctx, first.file, std::string(first.code));
  }
  xb::WorkArea& table = ctx.session.current();
  // Must come before setOrder, or the guard would keep the new order instead of the one to
  // restore.
  const OnExit position = first.keepsPosition ? runtime::keepPosition(ctx, table.alias()) : OnExit(ctx, [] {});
  table.setOrder(first.order);
  return withTables(ctx, tables.subspan(1), work);
}

}  // namespace

Export::Export(Context& ctx, const Kind& kind, std::string location)
    : ctx_(ctx),
      kind_(kind),
      location_(std::move(location)),
      record_(ctx.session.area(kind.record.alias)),
      uncaught_(std::uncaught_exceptions()) {}

Export::~Export() {
  // Comparing with the number at construction tells an error that ends this call from one already
  // on its way when the call began.
  if (std::uncaught_exceptions() > uncaught_) giveBackAttempt();
}

// Only what this call counted, only when no request went out since, and only while nobody has counted since; the row's
// other fields stay as they are.
void Export::giveBackAttempt() {
  if (!raised_ || ctx_.cloudCalls.made > callsWhenCounted_) return;
  // Cleared first, so that a second call, such as the destructor's after runExport's, does
  // nothing.
  raised_ = false;
  // The destructor calls this while another exception is under way, and a second one leaving it
  // would end the program; a failure is therefore caught and logged.
  const auto failure = runtime::guarded(ctx_, [this] {
    const OnExit position = runtime::keepPosition(ctx_, record_.alias());
    // The steps may have moved the table since, so the counted row is sought again by its number.
    record_.goTo(counted_);
    underLock([this] {
      // If this call raised 1 to 2, a row that still holds 2 goes back to 1; one that holds 0 or 3
      // was changed by somebody else and is left alone.
      if (record_.number("sendcount") == attempt_) record_.replace("sendcount", *attempt_ - 1);
    });
  });
  if (failure) {
    links::vwritetessorlog(ctx_, "The attempt to send the record could not be given back: " + failure->message,
                           kind_.log);
  }
}

bool Export::createLocalCopy(std::string_view recordKey) {
  recordKey_ = platform::trim(recordKey);
  copy_.emplace(ctx_, kind_, location_, recordKey);
  if (!copy_->created()) WriteKindLog(ctx_, kind_, "Failed to create '" + copy_->name() + "'");
  return copy_->created();
}

Outcome Export::clearWithoutSending() {
  return underLock([&] { record_.replace("lupload", false); }) ? Outcome::NothingToSend : Outcome::Skipped;
}

bool Export::countAttempt(const std::function<void()>& alsoUnderLock, bool raises) {
  underLock([&] {
    const double made = record_.number("sendcount");
    // A row with 3 is raised to 4 and may go out; the next call finds 4 and leaves attempt_ empty,
    // which gives false just as a lock that did not come.
    if (made >= kMostAttempts) return;
    if (raises) record_.replace("sendcount", made + 1);
    // These are set before the additional change runs, so that an error in it still gives the
    // attempt back.
    attempt_ = raises ? made + 1 : made;
    raised_ = raises;
    counted_ = record_.recno();
    callsWhenCounted_ = ctx_.cloudCalls.made;
    if (alsoUnderLock) alsoUnderLock();
  });
  return attempt_.has_value();
}

std::string Export::cloudPatientId() {
  xb::WorkArea& patients = ctx_.session.area("vp");
  // Leaves vp on the patient's row when found, and later steps may read it there.
  return patients.seek(record_.text("refnum")) ? patients.trimmed("tulopatid") : "";
}

platform::Json Export::content() {
  platform::Json object = platform::Json::object();
  // Shared by the record and its child rows, so a code that occurs in both is looked up once.
  Descriptions known;
  CreateContent(ctx_.session, kind_.record, object, &known);
  for (const ChildRows& children : kind_.children) addChildRows(ctx_.session, children, record_, object, &known);
  return object;
}

Outcome Export::send(Members trailer) { return send(content(), std::move(trailer)); }

Outcome Export::send(platform::Json object, Members trailer, const Accepted& accepted) {
  const std::string text = buildText(std::move(object), std::move(trailer));
  // Written before the post; value() throws when createLocalCopy() was not called.
  copy_.value().write(text);
  const std::string body = platform::toUtf8(text, platform::codePageOfMark(record_.codePageMark()));
  if (!UploadJSFile(ctx_, kind_, body, location_)) {
    // The report of the failure quotes only the beginning of the text sent.
    links::vwritetessorlog(ctx_, "Not sent: the " + std::string(kind_.recordType) + " " + recordKey_, kind_.log);
    return Outcome::Failed;
  }
  if (accepted.keepsCopy) copy_->keep();
  if (accepted.marks) markSent(accepted.alsoMarked);
  UpdateKindFlag(ctx_, kind_, false);
  return Outcome::Sent;
}

bool Export::underLock(const std::function<void()>& change) {
  // A nested change must not unlock at its end, or the outer one would go on without its lock.
  if (record_.holdsLock()) {
    change();
    return true;
  }
  if (!runtime::xlock(ctx_, kLockSeconds, {}, record_.alias())) return false;
  const OnExit unlock(ctx_, [this] { record_.unlock(); });
  change();
  return true;
}

std::string Export::buildText(platform::Json object, Members trailer) {
  // The trailer and the common members are appended last; the site follows location_ as it stands
  // now, after any moveTo().
  for (auto& [name, value] : trailer) object.append(std::move(name), std::move(value));
  object.append("record_type", kind_.recordType);
  object.append("site_id", runtime::siteIdentifier(ctx_, location_));
  object.append("quorlex_version", runtime::kVersion);
  return object.indented();
}

// No lock is held across the post. Whoever changed the record meanwhile has started its attempt count afresh.
void Export::markSent(const xb::FieldValues& alsoMarked) {
  underLock([&] {
    // If this call counted 2 and the row now holds 0, it was marked anew and stays waiting. With
    // an empty attempt_ the comparison is false, so a record sent without a count is marked.
    if (record_.number("sendcount") < attempt_) return;
    xb::FieldValues marks = {{"lupload", false}, {"modified", ctx_.clock.now()}};
    marks.insert(marks.end(), alsoMarked.begin(), alsoMarked.end());
    record_.replace(marks);
  });
}

std::string rightAligned(const xb::WorkArea& table, std::string_view field, std::string_view number) {
  const std::size_t width = table.column(field).length;
  // Cut to the width first, so the padding cannot go below zero: in a field of 5, "42" gets three
  // blanks and "1234567" becomes "12345".
  const std::string_view digits = platform::trim(number).substr(0, width);
  return std::string(width - digits.size(), ' ') + std::string(digits);
}

bool UploadJSFile(Context& ctx, const Kind& kind, const std::string& json, std::string_view location) {
  return runtime::cloudPost(ctx, location, kind.endpoint, json,
                            [&](const std::string& entry) { WriteKindLog(ctx, kind, entry); });
}

void WriteKindLog(Context& ctx, const Kind& kind, const std::string& text) {
  links::vwritetessorlog(ctx, text, kind.log);
  UpdateKindFlag(ctx, kind, true);
}

void UpdateKindFlag(Context& ctx, const Kind& kind, bool on) {
  if (!kind.errorFlag.empty()) links::setOnEverySftpRow(ctx, {std::string(kind.errorFlag), on});
}

Outcome runExport(Context& ctx, const Kind& kind, std::string_view location,
                  const std::function<Outcome(Export&)>& steps) {
  const OnExit selection = runtime::keepSelection(ctx);
  if (!kind.syncSwitch.empty() && !runtime::switchIsOnAnywhere(ctx, kind.syncSwitch)) return Outcome::NothingToSend;

  bool& century = ctx.session.settings().dates.century;
  // The setting is only ever switched on here: a kind without four-digit years leaves the
  // program's own choice in force.
  const OnExit dateFormat(
      ctx, [&century, before = std::exchange(century, century || kind.fourDigitYears)] { century = before; });
  return withTables(ctx, kind.tables, [&] {
    Export call(ctx, kind, runtime::xpad(location, 3));
    const int withheld = ctx.cloudCalls.withheld;
    const Outcome outcome = steps(call);
    // The installation's key is wrong, not the record: mending the key must find it waiting with its attempts.
    if (outcome == Outcome::Failed && ctx.cloudCalls.withheld > withheld) call.giveBackAttempt();
    return outcome;
  });
}

}  // namespace exporter
