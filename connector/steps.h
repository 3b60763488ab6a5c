// The steps that the pass calls for a location, as a table, so that the pass can be run with others in their place.
#pragma once

#include <functional>
#include <string>

#include "connector/commands.h"
#include "connector/document_scan.h"
#include "connector/heartbeat.h"
#include "connector/ownership.h"
#include "connector/banking_number.h"
#include "connector/tasks.h"
#include "connector/upload_batches.h"
#include "import/entry_points.h"
#include "runtime/registration.h"

namespace connector {

// A default-made table calls the real functions; assigning a member replaces that one step. Each
// member must hold something callable, because calling an empty std::function throws.
struct Steps {
  using Context = runtime::Context;
  using Check = std::function<bool(Context&, const std::string& location)>;
  using Step = std::function<void(Context&, const std::string& location)>;  // no step's result is ever tested

  // Fixes the second argument at true, so the pass supplies only the context.
  std::function<bool(Context&)> checkregisterdll = [](Context& ctx) { return runtime::checkregisterdll(ctx, true); };

  // The qualified names are needed: inside the struct the plain name would mean the member itself,
  // not the function.
  Check IsBackUpHours = connector::IsBackUpHours;
  Check IsSameComputer = connector::IsSameComputer;
  Check IsTimeToRunTask = connector::IsTimeToRunTask;
  Step ProcessTasks = connector::ProcessTasks;

  Step UploadPatientFile = connector::UploadPatientFile;
  Step CheckTuloId = connector::CheckTuloId;
  Step UploadConsultFile = connector::UploadConsultFile;
  Step UploadSpecJobFile = connector::UploadSpecJobFile;
  Step UploadCLJobFile = connector::UploadCLJobFile;
  Step UploadBillFile = connector::UploadBillFile;
  Step UploadPaymentFile = connector::UploadPaymentFile;
  Step UploadCashPaymentFile = connector::UploadCashPaymentFile;
  Step UploadBatchPaymentFile = connector::UploadBatchPaymentFile;
  // Takes no location, unlike its neighbours, so a replacement must have this shorter signature.
  std::function<void(Context&)> CheckDocumentFolder = connector::CheckDocumentFolder;
  Step UploadDocumentFile = connector::UploadDocumentFile;

  Step patientprocess = importer::patientprocess;
  // The lambda settles the call at context and location, and drops any result.
  Step consultprocess = [](Context& ctx, const std::string& location) { importer::consultprocess(ctx, location); };
  Step specjobprocess = importer::specjobprocess;
  Step cljobprocess = importer::cljobprocess;
  Step billingprocess = importer::billingprocess;
  Step paymentprocess = importer::paymentprocess;

  Step BankingNumberProcess = connector::BankingNumberProcess;
  Step ProcessCommands = connector::ProcessCommands;
  // Wrapped for the same reason as `consultprocess`.
  Step CreateEmptyHeartBeatFile = [](Context& ctx, const std::string& location) {
    connector::CreateEmptyHeartBeatFile(ctx, location);
  };
  // The one step with a third argument: the caller hands over the text of the task errors, which
  // goes on unchanged.
  std::function<void(Context&, const std::string& location, const std::string& taskErrors)> SendHeartBeat =
      [](Context& ctx, const std::string& location, const std::string& taskErrors) {
        connector::SendHeartBeat(ctx, location, taskErrors);
      };
};

}  // namespace connector
