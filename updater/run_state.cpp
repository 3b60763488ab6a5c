/*
 * Passes the messages of the updater's steps to the step log or the screen, and builds small texts
 * and lists for them. A stopped step is noted in the run's list whether or not either could show
 * it.
 */
#include "updater/run_state.h"

#include <cstdio>

#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"

namespace updater {

using runtime::Context;

void logStep(Context& ctx, const std::string& text) {
  if (ctx.oquorlex_) ctx.oquorlex_->LogMsg(text);
}

void stepNotRun(Context& ctx, RunState& run, const std::string& step, const std::string& reason) {
  const std::string text = step + " " + reason;
  // Tested first because logStep drops its text silently when there is no log object.
  if (ctx.oquorlex_ && ctx.oquorlex_->logfile >= 0) {
    logStep(ctx, text);
  } else {
    run.show(text);
  }
  run.notRun.push_back(text);
}

std::string timeOfDay(const Context& ctx) {
  const xb::DateTime::Hms time = ctx.clock.now().hms();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

std::string keyText(int64_t number, size_t width) {
  const std::string digits = std::to_string(number);
  // With width 8, 42 becomes six blanks and "42"; nine digits come back whole, wider than asked.
  return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

std::vector<std::string> everyLocation(Context& ctx) {
  const bool opened = runtime::vdefaultopen(ctx);
  xb::WorkArea& de = ctx.session.area("de");
  std::vector<std::string> locations;
  for (de.goTop(); !de.eof(); de.skip()) locations.push_back(de.text("location"));
  runtime::vdefaultclose(ctx, opened);
  return locations;
}

}  // namespace updater
