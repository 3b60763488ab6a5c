// The document upload: one document of wDocument and its file. The cloud gives a presigned form of its object store,
// the file goes there, and the cloud is told of it with the document's record.
#pragma once

#include <string>
#include <string_view>

#include "export/engine.h"

namespace exporter {

// Sends a waiting document of a patient whom the cloud knows. `key` is its number `pkey`. The switch "appsyncdoc" must
// be on somewhere unless that test is skipped. Documents of the types "SMS" and "Letter5" are never sent: they stop
// waiting. A document that the cloud holds already is marked sent.
Outcome exportDocument(runtime::Context& ctx, std::string_view key, std::string_view location = {},
                       bool skipSwitchTest = false);

// log\DocumentLog.txt, and the document error flag `ldoerror` raised in every row of vsftpcfg.
void WriteDocumentLog(runtime::Context& ctx, const std::string& text);

// Sets or clears `ldoerror` in every row of vsftpcfg.
void UpdateDocumentFlag(runtime::Context& ctx, bool on);

// The same; false only when the upload failed.
bool documentjson(runtime::Context& ctx, std::string_view key, std::string_view location = {},
                  bool skipSwitchTest = false);

}  // namespace exporter
