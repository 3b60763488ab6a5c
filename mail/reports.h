// Report definitions: a table with the extension ".frx" and its memo file ".frt", in Reports\ of the program folder,
// with pristine copies in Reports_Original\, or in the practice's own report folder `sreppath_`. Folder names are
// Windows paths as the settings hold them; the found paths are given in the same form.
#pragma once

#include <string>

namespace runtime {
class Context;
}

namespace mail {

// Finds the definition to print with, copying it into place when it is missing there. True when one is in place;
// `found` receives its ".frx" file. `echo` changes nothing.
bool qkchkrep2(runtime::Context& ctx, const std::string& report, bool echo, std::string& found);

// Copies the definition from a subfolder of the program folder into another folder and strips the copy's printer
// data. True when copied; `found` receives the copy's ".frx" file. A folder is never copied onto itself.
bool vreportcopy(runtime::Context& ctx, const std::string& report, const std::string& sourceFolder,
                 const std::string& targetFolder, std::string& found);

// Removes the rows of other platforms than WINDOWS and the printer data of the header row, keeping its orientation,
// paper size and copies. False, after telling the user, when the definition could not be opened exclusively or
// changed.
bool vreportprintclear(runtime::Context& ctx, const std::string& frxFile);

}  // namespace mail
