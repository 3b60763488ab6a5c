// The cloud API: a location's base URL and token, and the calls that every step makes with them.
//
// A call is accepted when the answer is a 2xx whose body lacks the cloud's failure marker. The settings are read afresh
// for each call, nothing is tried twice, and a redirect is not followed. An endpoint is a path such as "bill_record".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/locations.h"

namespace runtime {

class Context;

// The values of the location's vIX rows, or of the all-locations rows where it has none; stored encrypted or in clear.
// Empty when not set. The URL ends after its first "/api"; one without that loses only its closing slashes.
// The caller's table stays selected.
std::string GetJsonAppURL(Context& ctx, std::string_view location = kAllLocations);
std::string GetJsonToken(Context& ctx, std::string_view location = kAllLocations);

// The caller's log writer. The token never reaches it.
using LogWriter = std::function<void(const std::string& text)>;

// The words in which a failed post is logged.
struct PostTexts {
  std::string_view rejected = "Failed to post Json file ";  // the answer's body follows
  std::string_view noAnswer = "Failed to connect to the server ";
  std::string_view noSetting = "Failed to find the API URL or Token setting";
};

// Posts a JSON text in UTF-8. A rejection is logged in three entries: the answer, its header, and the text sent; a post
// that got no answer in two, the connection message and failureReason. Every call is counted in ctx.cloudCalls.
// A URL that does not decrypt under the installation key is told of once a run (through the notifier), and sends
// nothing.
bool cloudPost(Context& ctx, std::string_view location, std::string_view endpoint, const std::string& json,
               const LogWriter& log, const PostTexts& texts = {});

struct CloudReply {
  std::string url;
  bool accepted = false;
  int status = 0;                // 0 when no answer came
  std::string body, headerText;  // unless accepted, with "***" wherever the server quoted the token
  std::string failure;           // when no answer came, why not: the client's words, without any header value
};

// For the entry that follows a connection message: the host and path called, and why no answer came.
std::string failureReason(const CloudReply& reply);

// Posts as cloudPost does and gives the answer, for a caller that reads it. Nothing, and a log entry, when the URL or
// token is missing or unusable; a rejected answer is for the caller to log, with reportFailedPost.
std::optional<CloudReply> cloudPostForReply(Context& ctx, std::string_view location, std::string_view endpoint,
                                            const std::string& json, const LogWriter& log, const PostTexts& texts = {});

// How cloudPost logs a rejected or unanswered post.
void reportFailedPost(const CloudReply& reply, std::string_view sent, const LogWriter& log,
                      const PostTexts& texts = {});

enum class AcceptHeader { None, Json };

// A key and value of the query, which go after the site's.
struct QueryValue {
  std::string key, value;
};

// Gets the endpoint for the location's site. Nothing, and a log entry, when the URL or token is missing or unusable;
// any other failure is for the caller to log. Every value of the query is percent-encoded.
std::optional<CloudReply> cloudRetrieve(Context& ctx, std::string_view location, std::string_view endpoint,
                                        const LogWriter& log, AcceptHeader accept = AcceptHeader::None,
                                        const std::vector<QueryValue>& query = {});

// At the end of a run whose every cloud call failed, which therefore did nothing that the cloud knows of: one line
// that says so, with the last reason, as the run's alarm.
void tellOfFailedCalls(Context& ctx);

}  // namespace runtime
