/*
 * Reads the spectacle consult table through the work area `vcsp`. Both functions select the table,
 * set an index order and seek, then test rows one by one: the finder narrows a reference to a
 * location, the note search walks backward through a patient's rows. The finder leaves the area
 * where its search ended; the note search closes the table again if it was not open before.
 */
#include "practice/spectacle_consults.h"

#include "practice/finding.h"
#include "runtime/context_core.h"
#include "runtime/errors.h"
#include "runtime/handlers.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace practice {

using finding::firstAmong;
using finding::missed;
using runtime::selectTable;

bool vvcsplocate(Context& ctx, std::string_view location, std::string_view reference) {
  bool found = false;
  const auto error = runtime::guarded(ctx, [&] {
    xb::WorkArea& vcsp = selectTable(ctx, "vConSpec", "vcsp");
    vcsp.setOrder("vcspconref");
    if (!vcsp.seek(std::string(reference))) {
      missed(vcsp);
      return;
    }
    const std::string wanted = runtime::xpad(location, 3);
    found = firstAmong(
        vcsp, [&] { return vcsp.text("conrefnum") == reference; }, [&] { return vcsp.text("location") == wanted; });
  });
  if (error) runtime::qkcatcherror(ctx, *error, "vvcSPLocate()");
  return found && !error;
}

std::string vPupilPrev(Context& ctx, std::string_view patient, std::string_view kind) {
  // An unknown kind leaves the field name empty and returns before the table is opened.
  const std::string field = kind == "pupil" ? "pupilnote" : kind == "ophth" ? "ophth1" : kind == "biomcr" ? "biom" : "";
  if (field.empty()) return {};
  const bool wasOpen = ctx.session.used("vcsp");
  const auto position = runtime::keepPosition(ctx, "vcsp");
  xb::WorkArea& vcsp = selectTable(ctx, "vConSpec", "vcsp");
  const runtime::OnExit closeAgain(ctx, [&ctx, wasOpen] {
    if (!wasOpen) ctx.session.close("vcsp");
  });
  vcsp.setOrder("vcSPPatRef");
  const double number = xb::val(patient);
  const std::string wanted = xb::str(number, 7);
  {
    bool& near = ctx.session.settings().near;
    const bool wasNear = near;
    near = true;
    const runtime::OnExit restore(ctx, [&near, wasNear] { near = wasNear; });
    // With near on, a seek for the next patient number stops at the first row beyond this patient,
    // or at the end when there is none. For patient 41 the key is 42 in 7 characters; one step
    // back then gives the last row of patient 41, if there is one.
    vcsp.seek(xb::str(number + 1, 7));
  }
  if (vcsp.eof()) {
    vcsp.goBottom();
  } else {
    vcsp.skip(-1);
  }
  for (; !vcsp.bof() && !vcsp.eof() && vcsp.text("refnum") == wanted; vcsp.skip(-1)) {
    const std::string note = vcsp.trimmed(field);
    if (!note.empty()) return note;
  }
  return {};
}

}  // namespace practice
