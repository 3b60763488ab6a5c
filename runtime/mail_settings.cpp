#include "runtime/mail_settings.h"

#include "runtime/context_core.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace runtime {
namespace {

constexpr double kClaimWait = 3;

// Stands on the location's row, claiming one without a location when it has none. False when a row is to be added.
bool findOrClaim(Context& ctx, xb::WorkArea& email, std::string_view location) {
  for (;;) {
    if (locateLocation(email, location)) return true;
    if (!locateLocation(email, kAllLocations)) return false;
    if (!xlock(ctx, kClaimWait, {}, "email")) return true;  // busy: the row stays as it is
    if (xb::isBlank(email.text("location"))) {
      email.replace("location", location);
      email.unlock();
      return true;
    }
    email.unlock();  // another workstation claimed it meanwhile
  }
}

bool openFor(Context& ctx, std::string_view location, bool appointmentLetters) {
  xb::WorkArea& email = selectTable(ctx, "vemail", "email");
  email.goTop();
  if (vfilterlocation(ctx) ? findOrClaim(ctx, email, location) : !email.eof()) return true;
  xb::FieldValues row = {{"location", ctx.flocation_ ? location : kAllLocations},
                         {"spechead", "Your spectacle is ready for collection !"},
                         {"specready", "SpectacleReady.doc"},
                         {"speccoleml", "SpectacleCollectedEmail.doc"},
                         {"speccollet", "SpectacleCollectedLetter.doc"}};
  if (appointmentLetters) {
    row.push_back({"appointhd", "Appointment Notification"});
    row.push_back({"appointlet", "AppointmentLetter.doc"});
  }
  email.append(row);
  email.unlock();
  return true;
}

}  // namespace

bool vopenemail(Context& ctx, std::string_view location) { return openFor(ctx, location, true); }

bool vopenemail(Context& ctx) { return vopenemail(ctx, ctx.slocation_); }

bool openemail(Context& ctx) { return openFor(ctx, ctx.slocation_, false); }

}  // namespace runtime
