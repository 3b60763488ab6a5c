// The equipment API settings, and small services of the machine: its time zone, new UUIDs, an image downloaded into
// the graphics folder.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

class Context;

// The base URL (vIX `equiurl` of all locations) and the decrypted token (`equitoken`); empty texts when they are not
// set. The rows are created when they are missing.
std::string GetEquipmentAPIURL(Context& ctx);
std::string GetEquipmentAPIToken(Context& ctx);

// The machine's zone in the time-zone database, such as "Australia/Sydney"; "UTC" when it names none.
std::string GetLocalTimeZone();
// The zone of a Windows standard-time name ("AUS Eastern Standard Time"), in any letter case; "UTC" for a name of no
// Australian or New Zealand zone.
std::string GetLocalTimeZone(std::string_view windowsStandardName);

// A new random UUID of version 4, 36 characters with hyphens.
std::string GetUuidCode();

// Downloads an image over HTTPS into graphics\ as the name followed by the URL's last four characters ("logo" and
// ".../a.png" give graphics\logo.png), replacing a file of that name once the download is complete. The path, or an
// empty text when nothing was saved: no URL, a name that is no plain file name, no known image extension, no
// graphics folder, or a failed download.
std::string GetURLImage(Context& ctx, std::string_view url, std::string_view name);

}  // namespace runtime
