// The table opener: every standard practice table is opened by its short code (runtime/table_codes.h).
#pragma once

#include <string_view>

namespace runtime {

class Context;

// Selects the code's alias, opening the table when it is not open; true when this call opened it and the caller is
// to close it. A location that is not blank puts the pointer on its first row, or at the end. Every call hides
// deleted rows, switches near seeks off and puts the general error handler in force. Any failure ends the program,
// inside a guarded block too.
bool vopendb(Context& ctx, std::string_view code, std::string_view location = {});

// Closes the alias when it is open; false only when that failed.
bool vclosedb(Context& ctx, std::string_view alias);

// Appends the location's default card-terminal row to the open `hcpcfg`, and leaves it locked.
void vhcpcfgappend(Context& ctx, std::string_view location);

}  // namespace runtime
