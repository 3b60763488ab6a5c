// Local copies of the images in the account's images folder on the transfer server: the labs' logos, named in the lab
// configuration, in syncwell\images\, and three images of the server in the location's folder below it. A file is
// fetched again only when its time on the server differs from the one of its last download, or it is gone here.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

inline constexpr char kImageFolder[] = "syncwell\\images\\";

// The logo of every lab row, of whatever location, that names one. False when the login fails.
bool DownloadSupImages(runtime::Context& ctx, const std::string& location);

// The welcome, electronic-ordering set-up and manual-cancellation images, each on a connection of its own. True.
bool DownloadServerImages(runtime::Context& ctx, const std::string& location);

// One server image, whose last download time is kept in that field of the location's vsftpcfg row. False when the
// login fails.
bool DownloadServerImage(runtime::Context& ctx, const std::string& location, const std::string& timeField,
                         const std::string& fileName);

// One file of the images folder into syncwell\images\, whatever its time. False when the login fails.
bool DownloadLogoFile(runtime::Context& ctx, const std::string& location, const std::string& fileName);

}  // namespace connector
