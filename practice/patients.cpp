/*
 * Finds a row by opening its table under a fixed alias, setting the order and seeking the padded
 * reference; a missing patient is a miss for vpatset, while vvpfset adds the missing flag row.
 */
#include "practice/patients.h"

#include "practice/finding.h"
#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace practice {

using finding::missed;
using finding::opened;
using runtime::padToField;

bool vpatset(Context& ctx, std::string_view patient, std::string_view) {
  xb::WorkArea* vp = opened(ctx, "VPatient", "vp");
  if (!vp) {
    ctx.ferror_ = true;
    return false;
  }
  ctx.session.settings().hideDeleted = true;
  vp->setOrder("vprefnum");
  try {
    return vp->seek(padToField(*vp, "refnum", patient)) || missed(*vp);
  } catch (const xb::Error& error) {
    // Only error 1104 becomes a message and false; any other is thrown on to the caller.
    if (error.number() != 1104) throw;
    ctx.notifier.show(error.what() + runtime::vlb() + "Please restart the Quorlex program!");
    return false;
  }
}

bool vvpfset(Context& ctx, std::string_view patient, std::string_view location, bool flush) {
  xb::WorkArea* vpf = opened(ctx, "VPatFlag", "vpf");
  if (!vpf) {
    ctx.notifier.show("vVPFSet() : failed to open vPatFlag");
    return false;
  }
  vpf->setOrder("pfrefnum");
  if (vpf->seek(padToField(*vpf, "refnum", patient))) return true;
  // `location` and `flush` matter just for a new row; an existing one was returned above
  // unchanged.
  runtime::qkappend(ctx);
  vpf->replace({{"refnum", patient}, {"location", location}, {"modified", ctx.clock.now()}});
  vpf->unlock();
  if (flush) runtime::qkflush(ctx);
  return true;
}

}  // namespace practice
