// Working on the rows of shared tables: finding, locking, appending, and putting things back as they were.
#pragma once

#include <chrono>

#include <functional>
#include <string>
#include <string_view>

#include "xbase/error.h"
#include "xbase/work_area.h"

namespace runtime {

class Context;

// Selects the alias, opening the table shared under it first when it is not open. For tables without a short code.
xb::WorkArea& selectTable(Context& ctx, std::string_view table, const std::string& alias,
                          xb::Where at = xb::Where::current());

// The text cut or padded to the width of a field, as a key or a comparison needs it.
std::string padToField(const xb::WorkArea& area, std::string_view field, std::string_view text,
                       xb::Where at = xb::Where::current());

// Stands on the first row of exactly that location; at the end, with false, when there is none.
bool locateLocation(xb::WorkArea& area, std::string_view location, xb::Where at = xb::Where::current());

// Locks the current row of the selected table (or selects `alias` first), trying at once and then every 0.1 second.
// The caller releases the lock. An error while waiting gives false in xlock and reaches the handler in qklock.
bool xlock(Context& ctx, double seconds, const std::string& statusText = {}, std::string_view alias = {},
           xb::Where at = xb::Where::current());
bool qklock(Context& ctx, double seconds, const std::string& statusText = {}, std::string_view alias = {},
            xb::Where at = xb::Where::current());

// How long the engine waits for a lock while the programs run: a single retry, the engine's default.
inline constexpr std::chrono::milliseconds kRunLockWait{1000};

// Appends a blank row to the selected table, waiting up to 5 seconds for the table. The row is left locked. The
// engine's wait is then kRunLockWait, whatever it was before.
void qkappend(Context& ctx, xb::Where at = xb::Where::current());

// Commits every open table to disk, unless the configuration object has that switched off.
void qkflush(Context& ctx, const std::string& tag = {});

// Runs an action when the scope is left, however that happens. An error in the action is ignored.
class OnExit {
 public:
  OnExit(Context& ctx, std::function<void()> action) : ctx_(ctx), action_(std::move(action)) {}
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  ~OnExit();

 private:
  Context& ctx_;
  std::function<void()> action_;
};

// Selects again, when the scope is left, the table that is selected now.
[[nodiscard]] OnExit keepSelection(Context& ctx);

// Gives an open table its present order and row back when the scope is left. Nothing for one that is not open.
[[nodiscard]] OnExit keepPosition(Context& ctx, const std::string& alias);

}  // namespace runtime
