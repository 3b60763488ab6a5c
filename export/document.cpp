/*
 * Sends one document in two stages: the cloud gives an upload form, the file is posted to the
 * store that the form names, and the document's record then goes to the cloud with the store's
 * identifier of the file. exportDocument pads the key and hands runExport a step function that
 * builds an Upload, whose run takes the steps on the current rows of wdocument and vp. The shared
 * Export counts the attempt, keeps the local copy, posts the record and marks it. Helpers report
 * failure by an empty value, which run turns into an Outcome.
 */
#include "export/document.h"

#include <optional>

#include "link/log.h"
#include "platform/codepage.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/text.h"
#include "runtime/cloud.h"
#include "runtime/context_core.h"
#include "runtime/defaults.h"
#include "runtime/paths.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace exporter {
namespace {

using runtime::Context;
using runtime::OnExit;

constexpr int kKeyWidth = 8;
constexpr double kLockSeconds = 3;
constexpr std::string_view kDuplicate = R"({"detail":"The legacy_id is duplicated."})";

const KeyTable kDocumentKeys = {
    {"location", "location"},     {"pkey", "pkey"},    {"class", "class"},         {"refnum", "refnum"},
    {"docdate", "document_date"}, {"type", "type"},    {"descptn", "description"}, {"filename", "filename"},
    {"filesize", "file_size"},    {"uuid", "do_uuid"},
};

// A field without an entry in the keys gets the prefix, so "sendcount" becomes "do_sendcount"; the
// skipped names are written in that prefixed form.
const RowFormat kDocumentRow{
    .alias = "wdocument",
    .keys = kDocumentKeys,
    .prefix = "do_",
    .skipped = {"do_refnum0", "do_conrefnum", "do_document", "do_field1", "do_field2", "do_seldraw", "do_path0",
                "do_created", "do_modified", "do_delflag", "do_xfer", "do_logstr", "do_lupload", "do_sendcount"},
};

// The orders matter to the searches: run seeks wdocument by the padded `pkey`, and cloudPatientId
// seeks vp by the document's `refnum`.
const Kind kDocument{
    .syncSwitch = "appsyncdoc",
    .endpoint = "confirm_upload",
    .recordType = "document",
    .copyFolder = "document",
    .copyPrefix = "document.",
    .log = "log\\DocumentLog.txt",
    .errorFlag = "ldoerror",
    .tables = {{"WDOCUMENT", "pkey"}, {"VP", "vprefnum"}},
    .record = kDocumentRow,
};

// The same upload without the switch test.
const Kind kDocumentAnyway = [] {
  // This copies kDocument, so it must stay below it: constants of one source file are initialised
  // in the order in which they are defined. runExport tests no switch when `syncSwitch` is empty.
  Kind kind = kDocument;
  kind.syncSwitch = {};
  return kind;
}();

// Debug lines go to the document log but, unlike its entries, say nothing of a failure.
void vDocmentDebugLog(Context& ctx, const std::string& text) {
  if (links::debugging(ctx)) links::vwritetessorlog(ctx, "Debug " + text, kDocument.log);
}

// The minimum keeps the start from going below zero: "ab" starts at 2 - 2 = 0 and comes back
// whole, "scan01.pdf" at 10 - 4 = 6 and gives ".pdf".
std::string_view lastFour(std::string_view text) { return text.substr(text.size() - std::min<size_t>(4, text.size())); }

// The description, with the file's extension when it lacks it.
std::string storeName(const xb::WorkArea& document) {
  std::string name = document.trimmed("descptn");
  const std::string file = document.trimmed("filename");
  // "Referral" with the file "scan01.pdf" becomes "Referral.pdf", while "Referral.PDF" stays as it
  // is because letter case does not count.
  if (!platform::equalsNoCase(lastFour(name), lastFour(file))) name += lastFour(file);
  return name;
}

// The answer with the form's credentials masked, for the debug log.
std::string maskedAnswer(std::string_view answer) {
  constexpr std::string_view kSecrets[] = {"policy", "AWSAccessKeyId", "signature", "x-amz-security-token"};
  try {
    const platform::Json parsed = platform::Json::parse(answer);
    if (parsed.kind() != platform::Json::Kind::Object) return "(not a JSON object)";  // it has no names to mask by
    platform::Json shown = platform::Json::object();
    for (size_t i = 0; i < parsed.size(); ++i) {
      // Only the object under "fields" is rebuilt member by member; everything else is copied as
      // it came. With a "key" and a "policy" in it, the log shows the key and "***" for the
      // policy.
      if (parsed.nameAt(i) != "fields" || parsed.at(i).kind() != platform::Json::Kind::Object) {
        shown.append(parsed.nameAt(i), parsed.at(i));
        continue;
      }
      platform::Json fields = platform::Json::object();
      for (size_t f = 0; f < parsed.at(i).size(); ++f) {
        const std::string& name = parsed.at(i).nameAt(f);
        const bool secret = std::ranges::find(kSecrets, name) != std::end(kSecrets);
        fields.append(name, secret ? platform::Json("***") : parsed.at(i).at(f));
      }
      shown.append("fields", std::move(fields));
    }
    return shown.compact();
  } catch (const platform::JsonError&) {
    // The word "duplicated" that PrepareUpload can return ends here too, since it is no JSON text.
    return "(not JSON)";
  }
}

// An https address with a host; its path is kept.
bool isStoreAddress(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size() || !platform::equalsNoCase(url.substr(0, kScheme.size()), kScheme)) return false;
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= ' ' || c >= 0x7F; })) return false;
  const std::string_view rest = url.substr(kScheme.size());
  // Without a path, query or fragment hostEnd is npos and the whole rest counts as the host. A
  // hostEnd of 0 means an empty host, and an "@" before the path would put user information in
  // front of the host; both are refused.
  const size_t hostEnd = rest.find_first_of("/?#");
  return hostEnd != 0 && rest.substr(0, hostEnd).find('@') == std::string_view::npos;
}

// Lives for one call inside runExport and holds references only, so the context, the Export and
// the open table must outlive it.
class Upload {
 public:
  Upload(Context& ctx, Export& call) : ctx_(ctx), call_(call), document_(call.record()) {}

  // The order of the steps carries meaning: the local copy comes before send(), the count before
  // the content, and the file reaches the store before the cloud is told of it. A plain failure
  // after the count, such as a missing file, uses up an attempt.
  Outcome run(const std::string& key) {
    if (!call_.createLocalCopy(platform::trim(key))) return Outcome::Failed;
    vDocMentDebug("before search ");
    if (!document_.seek(key)) return Outcome::Failed;
    const std::string type = document_.trimmed("type");
    // With a count of 4 or more the test fails and countAttempt() refuses the row, so such a
    // document ends as Skipped instead of being cleared.
    if ((type == "SMS" || type == "Letter5") && document_.number("sendcount") < 4) return call_.clearWithoutSending();
    const bool counted = call_.countAttempt([&] {
      // The identifier is made once and stays in the row, so a later attempt sends the same
      // `legacy_id` and the cloud can recognise the document. Writing it under the count's lock
      // keeps two stations from giving one document two identifiers.
      if (xb::isBlank(document_.text("uuid"))) document_.replace("uuid", platform::randomUuid());
    });
    if (!counted) return Outcome::Skipped;
    vDocMentDebug("before create content ");
    const std::string patient = call_.cloudPatientId();
    // countAttempt() has read the row afresh, so this sees a `lupload` that another station
    // cleared in the meantime.
    if (patient.empty() || !document_.logical("lupload")) return Outcome::Failed;

    // Must follow countAttempt(), or a newly made uuid would be missing from the record.
    platform::Json confirmation = call_.content();
    // In a practice of several locations, a document without one belongs to its patient's.
    if (ctx_.flocation_ && xb::isBlank(document_.text("location"))) {
      // The vp table stands on the patient's row because cloudPatientId() has just sought it
      // there; this must not move above that call.
      const std::string location = ctx_.session.area("vp").text("location");
      confirmation.set("location", location);
      call_.moveTo(runtime::xpad(location, 3));
    }
    // Read after a possible moveTo(), so that the site in the upload request agrees with the one
    // that send() adds to the record.
    const std::string site = runtime::siteIdentifier(ctx_, call_.location());

    const std::optional<std::filesystem::path> file = documentFile();
    if (!file) return Outcome::Failed;
    const std::string answer = PrepareUpload(storeName(document_), patient, site, document_.trimmed("uuid"));
    if (answer.empty()) return Outcome::Failed;
    vDocMentDebug("Prepare Upload response" + maskedAnswer(answer));
    // Must be tested before ProcessUpload, which would take the word for a broken answer and
    // report a failure.
    if (answer == "duplicated") return markHeld();
    vDocMentDebug("before Process Upload");
    const std::optional<std::string> stored = ProcessUpload(answer, *file);
    if (!stored) return Outcome::Failed;

    vDocMentDebug("before Upload json file");
    const Outcome sent = call_.send(std::move(confirmation), {{"tulo_file", *stored}, {"patient", patient}});
    if (sent == Outcome::Sent) vDocMentDebug("after Upload json file");
    return sent;
  }

 private:
  void vDocMentDebug(const std::string& text) { vDocmentDebugLog(ctx_, text); }
  void log(const std::string& text) { WriteDocumentLog(ctx_, text); }

  // Nothing, after an entry, when the name is no plain name or the file is not there.
  std::optional<std::filesystem::path> documentFile() {
    const std::string name = document_.trimmed("filename");
    // A colon is refused separately because on Windows it can introduce a drive or a named stream
    // of a file.
    if (!platform::isPlainFileName(name) || name.find(':') != std::string::npos) {
      log("The document's file name is not a plain name: " + name);
      return std::nullopt;
    }
    std::string windowsPath =
        (document_.trimmed("type") == "Word Doc" ? "Documents\\WordDoc\\" : "Documents\\Drawings\\") + name;
    // The image folder is only a second choice for drawings: it is looked up when the file is not
    // under Documents\Drawings, and a "Word Doc" is never sought there.
    if (!ctx_.fileExists(windowsPath) && document_.trimmed("type") != "Word Doc") {
      const std::string folder = imageFolder();
      if (!folder.empty()) windowsPath = folder + name;
    }
    std::error_code unreadable;
    const std::filesystem::path path = ctx_.path(windowsPath);
    // Only the text for the log: a path that begins with a backslash is shown as it is, others
    // with the current folder in front.
    const std::string shown = windowsPath.starts_with('\\') ? windowsPath : runtime::qkcurrentpath(ctx_) + windowsPath;
    if (!std::filesystem::is_regular_file(path, unreadable)) {
      log("cannot find the file = " + shown);
      return std::nullopt;
    }
    vDocMentDebug("after find the file " + shown);
    return path;
  }

  // The location's image folder with a closing backslash; the defaults table keeps its row.
  std::string imageFolder() {
    const OnExit selection = runtime::keepSelection(ctx_);
    const OnExit position = runtime::keepPosition(ctx_, "de");
    // The returned flag goes back to vdefaultclose. The folder is read before the close, and the
    // guards then restore the row first and the selection last, in reverse order of their
    // creation.
    const bool opened = runtime::vdefaultopen(ctx_, call_.location());
    const std::string folder = runtime::qkPath(ctx_.session.area("de").text("imagepath"));
    runtime::vdefaultclose(ctx_, opened);
    return folder;
  }

  // Returns the cloud's answer, the word "duplicated" when the cloud knows the `legacy_id`
  // already, or an empty string for a failure.
  std::string PrepareUpload(const std::string& name, const std::string& patient, const std::string& site,
                            const std::string& uuid) {
    platform::Json request = platform::Json::object();
    request.append("filename", name);
    request.append("file_storage_category", "QUORLEX_COBALT");
    request.append("site_id", site);
    request.append("legacy_id", uuid);
    request.append("patient", patient);
    // The name and the other texts are in the table's code page, so the finished body is converted
    // as a whole.
    const std::string body = platform::toUtf8(request.compact(), platform::codePageOfMark(document_.codePageMark()));
    const runtime::PostTexts texts{.noSetting = "Failed to find the prepate upload URL or Token setting"};
    const auto writer = [this](const std::string& text) { log(text); };
    const auto reply = runtime::cloudPostForReply(ctx_, call_.location(), "prepare_upload", body, writer, texts);
    if (!reply) return {};
    if (reply->accepted) {
      // An accepted request clears the error flag; a later failure in this call raises it again
      // through log().
      UpdateDocumentFlag(ctx_, false);
      return reply->body;
    }
    // The refusal is recognised by its exact text apart from surrounding blanks. It must be tested
    // before reportFailedPost, as a duplicate is not an error to be logged.
    if (platform::trim(reply->body) == kDuplicate) return "duplicated";
    runtime::reportFailedPost(*reply, body, writer, texts);
    return {};
  }

  // The cloud holds the document already.
  Outcome markHeld() {
    // Without the lock `lupload` stays set, so the document goes on waiting.
    if (!runtime::xlock(ctx_, kLockSeconds, {}, document_.alias())) return Outcome::Skipped;
    const OnExit unlock(ctx_, [this] { document_.unlock(); });
    document_.replace({{"lupload", false}, {"modified", ctx_.clock.now()}});
    return Outcome::NothingToSend;
  }

  // The store's identifier of the file; nothing, after an entry, when the store did not take it.
  std::optional<std::string> ProcessUpload(const std::string& answer, const std::filesystem::path& file) {
    platform::Json form;
    try {
      form = platform::Json::parse(answer);
    } catch (const platform::JsonError& error) {
      log("Fail to load the response for prepare upload " + std::string(error.what()));
      return std::nullopt;
    }
    if (form.kind() != platform::Json::Kind::Object) {
      log("The response for prepare upload is not a JSON object: " + platform::quoted(answer, 200));
      return std::nullopt;
    }
    const std::string url(platform::trim(form.text("url")));
    if (!isStoreAddress(url)) {
      log("Upload document file fails the store's address is no https address: " + url);
      return std::nullopt;
    }
    const platform::Json* fields = form.find("fields");
    // A missing field gives an empty text, and so does a form without "fields".
    const auto field = [&](std::string_view name) {
      const platform::Json* value = fields == nullptr ? nullptr : fields->find(name);
      return value == nullptr ? std::string() : value->text();
    };
    platform::HttpRequest request{
        .method = platform::HttpRequest::Method::Post,
        .url = url,
        .headers = {{"Connection", "Keep-Alive"}, {"User-Agent", "XXX/8.0.15"}, {"Accept", "text/html"}}};
    request.form = {{"key", field("key")}, {"AWSAccessKeyId", field("AWSAccessKeyId")}, {"policy", field("policy")}};
    // The token is left out altogether when the form has none, instead of being sent empty.
    if (const std::string token = field("x-amz-security-token"); !token.empty()) {
      request.form.push_back({"x-amz-security-token", token});
    }
    request.form.push_back({"signature", field("signature")});
    try {
      // The file goes in last because S3 ignores the form fields that follow it.
      request.form.push_back(platform::filePart("file", file));
    } catch (const std::system_error& error) {
      log("Add document for upload fails " + std::string(error.what()));
      return std::nullopt;
    }
    const platform::HttpResponse response = ctx_.http().send(request);
    // No answer and a refusal are told apart, since only an answer has a status and a body to log.
    if (!response.answered()) {
      log("Upload document file fails " + response.error);
      return std::nullopt;
    }
    // Only a 2xx means that the store has the file.
    if (!response.is2xx()) {
      log("Upload document file fails the store answered " + std::to_string(response.status) + " " +
          platform::fromUtf8(platform::trim(response.body)).substr(0, 200));
      return std::nullopt;
    }
    return std::string(platform::trim(form.text("id")));
  }

  Context& ctx_;
  Export& call_;
  xb::WorkArea& document_;
};

}  // namespace

Outcome exportDocument(Context& ctx, std::string_view key, std::string_view location, bool skipSwitchTest) {
  // Cutting to 8 characters first keeps the subtraction below from wrapping round. The key "1234"
  // becomes four blanks and "1234", which is the form that seek() is given.
  const std::string_view digits = platform::trim(key).substr(0, kKeyWidth);
  const std::string keyText = std::string(kKeyWidth - digits.size(), ' ') + std::string(digits);
  vDocmentDebugLog(ctx, "doc key= " + keyText + " location = " + runtime::xpad(location, 3));
  const Outcome outcome = runExport(ctx, skipSwitchTest ? kDocumentAnyway : kDocument, location,
                                    [&](Export& call) { return Upload(ctx, call).run(keyText); });
  vDocmentDebugLog(ctx, "before return");
  return outcome;
}

void WriteDocumentLog(Context& ctx, const std::string& text) { WriteKindLog(ctx, kDocument, text); }

void UpdateDocumentFlag(Context& ctx, bool on) { UpdateKindFlag(ctx, kDocument, on); }

// Skipped and NothingToSend count as success here, so true does not mean that the document was
// sent.
bool documentjson(Context& ctx, std::string_view key, std::string_view location, bool skipSwitchTest) {
  return exportDocument(ctx, key, location, skipSwitchTest) != Outcome::Failed;
}

}  // namespace exporter
