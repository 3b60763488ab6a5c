/*
 * Sends HTTP requests through libcurl and turns the outcome into an HttpResponse, with encoding
 * helpers for URLs beside it. send first checks the address and the header lines, then resets the
 * one curl handle, sets its options again and runs the transfer, while callbacks collect headers
 * and body. Failures of a transfer are returned as values, not thrown. Header list, form and
 * request body must outlive the transfer, because libcurl holds pointers to them.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/owned.h"

namespace platform {
namespace {

using Failure = HttpResponse::Failure;
using HeaderList = Owned<curl_slist, curl_slist_free_all>;
using Mime = Owned<curl_mime, curl_mime_free>;
using CurlText = Owned<char, curl_free>;

constexpr long kMaxRedirects = 5;

// As libcurl reads them, so that the rules apply to the very address it will connect to. Empty for a malformed URL.
struct Origin {
  std::string scheme, host;

  // Only this literal address counts; "localhost" and the IPv6 loopback do not.
  bool isLoopback() const { return host == "127.0.0.1"; }
};

Origin originOf(const std::string& url) {
  const Owned<CURLU, curl_url_cleanup> parsed(curl_url());
  // The empty origin of a malformed URL has neither accepted scheme, so isAllowed turns it down.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  const auto part = [&](CURLUPart which) {
    char* text = nullptr;
    // libcurl allocates the text, and CurlText frees it once the string has been copied.
    return curl_url_get(parsed.get(), which, &text, 0) == CURLUE_OK ? std::string(CurlText(text).get()) : "";
  };
  return {part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
}

std::vector<std::string> headerLines(const HttpRequest& request) {
  std::vector<std::string> lines = {"Expect:"};  // spares large bodies the wait for "100 Continue"
  // libcurl takes "Name;" as a header with an empty value, whereas "Name:" would remove the
  // header. For a form, libcurl writes the Content-Type itself, since it must name the boundary.
  for (const auto& [name, value] : request.headers) lines.push_back(name + (value.empty() ? ";" : ": " + value));
  if (request.method == HttpRequest::Method::Post && request.form.empty()) {
    lines.push_back("Content-Type: " + request.contentType);
  }
  return lines;
}

// The length is given because the NUL would otherwise end the set. A line break inside a value
// would start another header, and a NUL would cut the line short.
bool breaksLine(std::string_view line) { return line.find_first_of(std::string_view("\r\n\0", 3)) != line.npos; }

HeaderList makeHeaderList(const std::vector<std::string>& lines) {
  HeaderList list;
  // Appending returns the head of the list, so the old head is released first; otherwise reset
  // would free the list it has just been given.
  for (const std::string& line : lines) list.reset(curl_slist_append(list.release(), line.c_str()));
  return list;
}

// The body as it arrives, up to its limit.
struct BodyReceiver {
  std::string& body;
  std::uint64_t limit;
  bool tooLarge = false;
};

std::size_t receiveBody(char* data, std::size_t, std::size_t count, void* target) {
  auto& receiver = *static_cast<BodyReceiver*>(target);
  // Catches answers that announce no length, which libcurl cannot refuse beforehand. The test
  // precedes the append, so the body never exceeds the limit, and a body of exactly the limit
  // passes.
  if (receiver.body.size() + count > receiver.limit) {
    receiver.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer
  }
  receiver.body.append(data, count);
  return count;
}

std::size_t receiveHeaderLine(char* data, std::size_t, std::size_t count, void* target) {
  auto& headerText = *static_cast<std::string*>(target);
  const std::string_view line(data, count);
  if (line.starts_with("HTTP/")) headerText.clear();  // what came before was a redirect or an interim answer
  headerText += line;
  return count;
}

// Whether the certificate names hosts or addresses as subject alternative names. One that does not would be checked
// against its subject's common name, which no longer binds a certificate to a host.
bool namesItsHosts(X509* certificate) {
  using Names = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
  // Without the extension the result is null, the loop does not run and the answer is false.
  const Names names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const int type = sk_GENERAL_NAME_value(names.get(), i)->type;
    if (type == GEN_DNS || type == GEN_IPADD) return true;
  }
  return false;
}

int verifyPeer(int preverified, X509_STORE_CTX* store) {
  // OpenSSL calls this for the certificates of the chain. Depth 0 is the server's own, the only
  // one that has to name hosts; for the others, and for failures already found, the verdict is
  // passed on unchanged.
  if (!preverified || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
  if (namesItsHosts(X509_STORE_CTX_get_current_cert(store))) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

// Runs before every TLS handshake; curl's own host name check follows and then finds only alternative names.
CURLcode requireAltNames(CURL*, void* context, void*) {
  SSL_CTX_set_verify(static_cast<SSL_CTX*>(context), SSL_VERIFY_PEER, verifyPeer);
  return CURLE_OK;
}

// One handle serves all requests of a client so that connections are reused. libcurl does not
// allow a handle in two threads at once, so neither may a client be.
class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(HttpSettings settings) : settings_(std::move(settings)), curl_(curl_easy_init()) {}

  HttpResponse send(const HttpRequest& request) override {
    if (!curl_) return {Failure::NoAnswer, "the HTTP library did not start"};
    const Origin origin = originOf(request.url);
    if (!isAllowed(origin, request)) return {Failure::Refused, "not an https URL"};
    const std::vector<std::string> lines = headerLines(request);
    if (std::ranges::any_of(lines, breaksLine)) return {Failure::Refused, "a request header holds a line break"};

    curl_easy_reset(curl_.get());  // forgets the options, keeps the connections
    applySettings();
    setTarget(request, origin);
    const HeaderList headers = makeHeaderList(lines);
    set(CURLOPT_HTTPHEADER, headers.get());
    // headers and form are locals of send so that they live until perform returns.
    const Mime form = request.method == HttpRequest::Method::Post ? setBody(request) : nullptr;
    return perform();
  }

 private:
  // curl_easy_setopt is variadic and converts nothing: the value must have exactly the type the
  // option expects, hence the 1L and the casts to long and curl_off_t at the calls.
  template <class T>
  void set(CURLoption option, T value) {
    curl_easy_setopt(curl_.get(), option, value);
  }

  bool isAllowed(const Origin& origin, const HttpRequest& request) const {
    const bool plainAllowed = request.allowPlainHttp || (settings_.allowLoopbackHttp && origin.isLoopback());
    return origin.scheme == "https" || (origin.scheme == "http" && plainAllowed);
  }

  // The stall time is cut to whole seconds: 2500 ms becomes 2. 500 ms would become 0, which
  // switches libcurl's check off, so at least 1 is set.
  void applySettings() {
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.totalTimeout.count()));
    // Below one byte a second for the whole stall time: the server is stuck, or feeds the answer a byte at a time.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(settings_.stallTimeout.count() / 1000)));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.largestBody));
    set(CURLOPT_SSL_CTX_FUNCTION, requireAltNames);
    if (!settings_.caFile.empty()) {
      set(CURLOPT_CAINFO, settings_.caFile.c_str());
      // Otherwise libcurl's default certificate folder would be accepted beside the given file.
      // The type is spelled out so that the null is passed as a pointer.
      set<const char*>(CURLOPT_CAPATH, nullptr);
    }
  }

  // isAllowed sees only the first URL, so redirects are limited here. A plain request to the
  // loopback address may be redirected only to https, unless the request itself allows http.
  void setTarget(const HttpRequest& request, const Origin& origin) {
    set(CURLOPT_URL, request.url.c_str());
    if (origin.isLoopback()) set(CURLOPT_PROXY, "");
    set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_REDIR_PROTOCOLS_STR, request.allowPlainHttp ? "http,https" : "https");
  }

  // The form that is returned must live until the transfer ends.
  Mime setBody(const HttpRequest& request) {
    // POSTFIELDS keeps the pointer without copying, so request.body must stay unchanged during the
    // transfer. The explicit size lets NUL bytes through.
    if (request.form.empty()) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      set(CURLOPT_POSTFIELDS, request.body.data());
      return nullptr;
    }
    Mime form(curl_mime_init(curl_.get()));
    for (const FormPart& source : request.form) {
      curl_mimepart* part = curl_mime_addpart(form.get());
      curl_mime_name(part, source.name.c_str());
      // Copies the content, so the form does not depend on the request afterwards.
      curl_mime_data(part, source.content.data(), source.content.size());
      if (!source.fileName.empty()) curl_mime_filename(part, source.fileName.c_str());
    }
    set(CURLOPT_MIMEPOST, form.get());
    return form;
  }

  HttpResponse perform() {
    HttpResponse response;
    BodyReceiver receiver{response.body, settings_.largestBody};
    // libcurl may leave the buffer untouched on failure; an emptied one tells that
    // curl_easy_strerror must supply the text.
    errorText_[0] = '\0';
    set(CURLOPT_ERRORBUFFER, errorText_);
    set(CURLOPT_WRITEFUNCTION, receiveBody);
    set(CURLOPT_WRITEDATA, &receiver);
    set(CURLOPT_HEADERFUNCTION, receiveHeaderLine);
    set(CURLOPT_HEADERDATA, &response.headerText);
    if (const CURLcode result = curl_easy_perform(curl_.get()); result != CURLE_OK) {
      // An announced length over the limit gives CURLE_FILESIZE_EXCEEDED; otherwise receiveBody
      // stops the transfer and sets tooLarge. Either way a fresh response is returned and the
      // partial body is dropped.
      if (receiver.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        return {Failure::TooLarge, "the answer is larger than " + std::to_string(settings_.largestBody) + " bytes"};
      }
      return {result == CURLE_OPERATION_TIMEDOUT ? Failure::TimedOut : Failure::NoAnswer,
              errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result)};
    }
    long status = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status);
    // Answers such as 404 arrive here too: for libcurl the transfer succeeded, and the caller must
    // look at the status.
    response.status = static_cast<int>(status);
    return response;
  }

  HttpSettings settings_;
  // libcurl keeps a pointer to this buffer. Declared before curl_, it is destroyed after the
  // handle.
  char errorText_[CURL_ERROR_SIZE] = {};
  Owned<CURL, curl_easy_cleanup> curl_;
};

}  // namespace

FormPart filePart(std::string name, const std::filesystem::path& file) {
  // The whole file is read into memory now, so later changes to it do not affect the request; a
  // file that cannot be read throws here.
  return {std::move(name), readFile(file), file.filename().string()};
}

std::unique_ptr<HttpClient> makeHttpClient(HttpSettings settings) {
  return std::make_unique<CurlClient>(std::move(settings));
}

std::string urlEncode(std::string_view text) {
  if (text.empty()) return {};  // to libcurl a length of 0 means "up to the NUL"
  // A space becomes "%20", not "+": "a b&c" gives "a%20b%26c".
  return CurlText(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()))).get();
}

std::string urlDecode(std::string_view text) {
  std::string blanks(text);
  // Must precede the unescaping, or an encoded plus would turn into a space as well: "a+b%2Bc"
  // gives "a b+c".
  std::ranges::replace(blanks, '+', ' ');
  if (blanks.empty()) return {};
  int length = 0;
  const CurlText decoded(curl_easy_unescape(nullptr, blanks.data(), static_cast<int>(blanks.size()), &length));
  // The length is used because "%00" may put a NUL inside the text. If decoding fails, the text
  // comes back with only its plus signs replaced.
  return decoded ? std::string(decoded.get(), static_cast<std::size_t>(length)) : blanks;
}

}  // namespace platform
