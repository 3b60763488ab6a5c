/*
 * Takes one command from fetch to answer: its text is downloaded and parsed, its code is looked up
 * in a fixed table, and the resync found there fills a reply that is then posted. DownloadCommands
 * turns a switched-off sync, a failed fetch and a refusal into the same empty string, so
 * ProcessCommands has a single case to stop on. Its early exits all come before the resync starts,
 * so a command dropped there has run nothing and gets no answer.
 */
#include "connector/commands.h"

#include "connector/resyncs.h"
#include "link/log.h"
#include "platform/codepage.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/records.h"
#include "runtime/settings.h"

namespace connector {
namespace {

using platform::Json;
using runtime::Context;

constexpr char kMessageType[] = "QUORLEX_COMMAND";
constexpr char kNoAnswer[] = "Failed to connect to the server command API ";

constexpr ServerCommand kCommands[] = {
    {"SYNC_PATIENT_ALL", SyncPatientAll},
    {"SYNC_PATIENT_ERRORS", SyncPatientErrors},
    {"SYNC_SPECTACLE_JOB_ALL", SyncSpecJobAll},
    {"SYNC_SPECTACLE_JOB_ERRORS", SyncSpecJobErrors},
    {"SYNC_CONTACT_LENS_JOB_ALL", SyncCLJobAll},
    {"SYNC_CONTACT_LENS_JOB_ERRORS", SyncCLJobErrors},
    {"SYNC_CONSULT_ALL", SyncConsultAll},
    {"SYNC_CONSULT_ERRORS", SyncConsultErrors},
    {"SYNC_BILLING_ALL", SyncBillingAll},
    {"SYNC_BILLING_ERRORS", SyncBillingErrors},
    {"SYNC_PAYMENT_ALL", SyncPaymentAll},
    {"SYNC_PAYMENT_ERRORS", SyncPaymentErrors},
    {"SYNC_DOCUMENT_ALL", SyncDocumentAll},
    {"SYNC_DOCUMENT_ERRORS", SyncDocumentErrors},
    {"SYNC_ALL", SyncAll},
    {"SYNC_ERRORS", SyncErrors},
};

const ServerCommand* findCommand(std::string_view code) {
  for (const ServerCommand& command : kCommands) {
    if (command.code == code) return &command;
  }
  return nullptr;
}

// The writer holds a reference to the context and must not outlive it.
runtime::LogWriter logWriter(Context& ctx) {
  return [&ctx](const std::string& text) { links::vWriteLog2(ctx, text); };
}

}  // namespace

std::span<const ServerCommand> serverCommands() { return kCommands; }

std::string DownloadCommands(Context& ctx, const std::string& location) {
  {
    // The block puts the caller's selection back before the cloud call starts.
    const runtime::OnExit selection = runtime::keepSelection(ctx);
    if (!runtime::switchIsOn(ctx, "AppSyncPat", location)) return {};
  }
  const runtime::LogWriter log = logWriter(ctx);
  const auto reply = runtime::cloudRetrieve(ctx, location, "command/retrieve_next", log, runtime::AcceptHeader::Json);
  if (!reply) return {};
  // Status 0 means that no answer came, so the reason is logged in place of a body.
  if (reply->status == 0) {
    log(kNoAnswer);
    log(runtime::failureReason(*reply));
    return {};
  }
  if (!reply->accepted) {
    log("Failed to get command Json file " + platform::quoted(platform::fromUtf8(platform::trim(reply->body))));
    return {};
  }
  return reply->body;
}

// The id parameter is unused: the cloud sees the id only if the resync wrote it into the reply.
bool PostCommands(Context& ctx, const std::string& location, const std::string&, const std::string& reply) {
  return runtime::cloudPost(ctx, location, "command", reply, logWriter(ctx),
                            {.rejected = "Failed to post command ack Json file ", .noAnswer = kNoAnswer});
}

void ProcessCommands(Context& ctx, const std::string& location) {
  const std::string text = DownloadCommands(ctx, location);
  const std::string_view trimmed = platform::trim(text);
  // An empty object counts as no command, the same as blank text.
  if (trimmed.empty() || trimmed == "{}") return;
  std::string type, id, code;
  try {
    const Json command = Json::parse(text);
    type = platform::trim(command.text("message_type"));
    id = platform::trim(command.text("id"));
    code = platform::trim(command.text("code"));
  } catch (const platform::JsonError&) {
    return;
  }
  if (type != kMessageType || id == "null") return;

  // A code of a later release is left to the cloud: no reply, so that a connector that knows it can answer it.
  const ServerCommand* command = findCommand(code);
  if (!command) return;
  std::string reply;
  command->run(ctx, id, reply);
  // The result is dropped, since the resync has already run and a failed post does not undo it.
  PostCommands(ctx, location, id, reply);
}

}  // namespace connector
