#include "runtime/mail_settings.h"

#include "runtime/context.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace runtime {

void vopenemail(Context& ctx, std::string_view location) {
  xb::WorkArea& email = selectTable(ctx, "vemail", "email");
  email.goTop();
  if (vfilterlocation(ctx) && !locateLocation(email, location) && locateLocation(email, kAllLocations)) {
    email.replace("location", location);
  }
  if (!email.eof()) return;
  email.append({{"location", ctx.flocation_ ? location : kAllLocations},
                {"spechead", "Your spectacle is ready for collection !"},
                {"specready", "SpectacleReady.doc"},
                {"speccoleml", "SpectacleCollectedEmail.doc"},
                {"speccollet", "SpectacleCollectedLetter.doc"},
                {"appointhd", "Appointment Notification"},
                {"appointlet", "AppointmentLetter.doc"}});
  email.unlock();
}

}  // namespace runtime
