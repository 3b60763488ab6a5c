/*
 * Marks the patient's row for upload under its lock and then, if asked and switched on, starts
 * patrelay for the same patient. updatepat copies the reference and location from the row before
 * marking it; startPatrelay turns them into words, finds the program and starts it. patrelayWords
 * builds the words and lets isPatrelayCommandLine judge them, so builder and checker follow one
 * set of rules. Trouble in starting that is shown as a message does not change the result of
 * updatepat.
 */
#include "practice/patient_upload.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/process.h"
#include "practice/records.h"
#include "practice/words.h"
#include "runtime/context_core.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace practice {
namespace {

constexpr double kPatientLockSeconds = 3;
constexpr char kCaller[] = "updatePat() : ";

bool isLocationWord(std::string_view word) {
  // Tested first, because "Empty" has 5 characters and would fail the limit of 3 below.
  if (word == "Empty") return true;
  // Only "Empty" names the blank location.
  return !word.empty() && word.size() <= 3 &&
         std::ranges::all_of(word, [](unsigned char c) { return std::isalnum(c) || c == ' '; });
}

bool isReferenceWord(std::string_view word) {
  // The lambda takes unsigned char because std::isdigit is undefined for most negative values,
  // which a plain char may hold.
  return !word.empty() && word.size() <= 7 &&
         std::ranges::all_of(word, [](unsigned char c) { return std::isdigit(c); });
}

bool isDeletionWord(std::string_view word) { return word == "T" || word == "F"; }

void startPatrelay(Context& ctx, std::string_view location, std::string_view reference, bool deletion) {
  const auto words = patrelayWords(location, reference, deletion);
  if (!words) {
    ctx.notifier.show(kCaller + std::string("patrelay would refuse the location ") + shownWord(location) +
                      " and the patient " + shownWord(reference) + ", so it was not started");
    return;
  }
  const auto program = runtime::programFile(ctx, {"patrelay.exe", "patrelay"});
  if (!program) {
    ctx.notifier.show(kCaller + std::string("patrelay is not in the program folder"));
    return;
  }
  std::vector<std::string> argv = {program->string()};
  argv.insert(argv.end(), words->begin(), words->end());
  platform::ProcessOptions options{.workingFolder = ctx.folder()};
  options.environment = {{"QUORLEX_KEY", std::nullopt}, {"QUORLEX_FOLDER", ctx.folder().string()}};
  // Only std::system_error becomes a message here; other exceptions go on to the caller.
  try {
    platform::startProgram(argv, options);
  } catch (const std::system_error& error) {
    ctx.notifier.show(kCaller + std::string(error.what()));
  }
}

}  // namespace

std::optional<std::vector<std::string>> patrelayWords(std::string_view location, std::string_view reference,
                                                      bool deletion) {
  const std::string_view place = words::trimView(location);
  std::vector<std::string> line = {place.empty() ? "Empty" : std::string(place),
                                   std::string(words::trimView(reference)), deletion ? "T" : "F"};
  // A blank location with the reference " 1234 " and no deletion gives "Empty", "1234", "F"; a
  // reference of 8 digits gives nothing.
  if (!isPatrelayCommandLine(line)) return std::nullopt;
  return line;
}

bool isPatrelayCommandLine(runtime::Words words) {
  return words.size() == 3 && isLocationWord(words[0]) && isReferenceWord(words[1]) && isDeletionWord(words[2]);
}

std::string shownWord(std::string_view word) {
  std::string text(word.substr(0, 12));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '?';
  }
  return "'" + text + "'";
}

bool updatepat(Context& ctx, bool deletion, bool send) {
  xb::WorkArea& vp = ctx.session.select("vp");
  // Set up before the first return, so that `vp` is selected again on each way out.
  const runtime::OnExit selectPatients(ctx, [&ctx] { ctx.session.select("vp"); });
  if (vp.eof()) {
    ctx.notifier.show(kCaller + std::string("VPatient stands on no patient, so none was marked for upload"));
    return false;
  }
  const std::string reference = vp.trimmed("refnum");
  const std::string location = vp.trimmed("location");
  const bool held = vp.holdsLock();  // by our caller, who keeps it
  if (!held && !runtime::xlock(ctx, kPatientLockSeconds, {}, "vp")) {
    ctx.notifier.show(kCaller + std::string("patient ") + reference + " stayed locked, so it is not marked for upload");
    return false;
  }
  {
    // This guard's block closes before patrelay is started, so a lock taken here is released by
    // then.
    const runtime::OnExit unlock(ctx, [&vp, held] {
      if (!held) vp.unlock();
    });
    markForUpload(vp);
    vp.replace("modified", ctx.clock.now());
  }
  if (send && runtime::switchIsOn(ctx, "AppSyncPat", ctx.slocation_)) startPatrelay(ctx, location, reference, deletion);
  return true;
}

}  // namespace practice
