#include "updater/run_state.h"
#include "runtime/configuration.h"

#include <cstdio>

#include "runtime/context_core.h"

namespace updater {

using runtime::Context;

void logStep(Context& ctx, const std::string& text) {
  if (ctx.oquorlex_) ctx.oquorlex_->LogMsg(text);
}

void stepNotRun(Context& ctx, RunState& run, const std::string& step, const std::string& reason) {
  const std::string text = step + " " + reason;
  if (ctx.oquorlex_ && ctx.oquorlex_->logfile >= 0) {
    logStep(ctx, text);
  } else {
    run.show(text);
  }
  run.notRun.push_back(text);
}

void notBuilt(Context& ctx, RunState& run, const std::string& step) { stepNotRun(ctx, run, step, "is not built yet"); }

std::string timeOfDay(const Context& ctx) {
  const xb::DateTime::Hms time = ctx.clock.now().hms();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

}  // namespace updater
