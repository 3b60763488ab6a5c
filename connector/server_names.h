// Names that come from the transfer server or from the tables and become part of a path or a log line.
#pragma once

#include <string>
#include <string_view>

namespace connector {

// Whether a name can only become a file of the folder it is joined to: a plain name that does not begin with "." and
// holds no ":", "\" or "/".
bool isSafeServerName(std::string_view name);

// The letters, digits, "_" and "-" of the text, for a part of a file name.
std::string fileNamePart(std::string_view text);

}  // namespace connector
