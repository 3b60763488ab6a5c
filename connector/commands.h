// The commands that the cloud queues for a site: in every pass a served location with a cloud token fetches the
// next one, runs the resync it names (connector/resyncs.h) and posts a reply with the counts.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

// Fetches, runs and answers one command. A reply that the cloud refuses is logged and not posted again.
void ProcessCommands(runtime::Context& ctx, const std::string& location);

// The command's text; empty when there is none, when the fetch failed (logged) or when the location's patient sync
// is off (then nothing is asked).
std::string DownloadCommands(runtime::Context& ctx, const std::string& location);

// True when the cloud accepted the reply; a failure is logged.
bool PostCommands(runtime::Context& ctx, const std::string& location, const std::string& commandId,
                  const std::string& reply);

// A command code and the resync that it runs.
struct ServerCommand {
  std::string_view code;
  void (*run)(runtime::Context& ctx, const std::string& commandId, std::string& reply);
};

// The sixteen commands.
std::span<const ServerCommand> serverCommands();

}  // namespace connector
