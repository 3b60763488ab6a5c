#include "catalogue/staging.h"

#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/records.h"
#include "xbase/session.h"
#include "xbase/text.h"

namespace catalogue {

StagingHold::StagingHold(runtime::Context& ctx, std::string_view table)
    : ctx_(ctx), table_(table), alias_(xb::lower(table)) {
  ctx.session.close(alias_);
  bool held = false;
  const runtime::OnExit release(ctx, [&] {
    if (!held) ctx.session.close(alias_);
  });
  xb::WorkArea& staging = ctx.session.use(table_, {.alias = alias_, .mode = xb::OpenMode::Exclusive});
  ctx.session.zap(staging);
  held = true;
}

StagingHold::~StagingHold() {
  if (!ctx_.session.used(alias_)) return;
  ctx_.session.close(alias_);
  // Another process may take the table in between: then this program simply does not have it open.
  runtime::guarded(ctx_, [&] { ctx_.session.use(table_, {.alias = alias_, .mode = xb::OpenMode::Shared}); });
}

}  // namespace catalogue
