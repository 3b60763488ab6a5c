// The folders and files of other programs that the practice names: suppliers' ordering systems and drawings.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// The supplier's ordering-system folder with a closing backslash; "C:\rxcon\" when it has none.
std::string vEOSPath(Context& ctx, std::string_view supplier);

// The file of a drawing: under Documents\Drawings\ of the program folder, else in the first location's image
// folder; empty when neither has it. Only a plain file name is looked for: a name with a folder, a drive or ".."
// gives an empty text.
std::string vImagePath(Context& ctx, std::string_view imageName);

}  // namespace practice
