// The main application's Action pages: server-rendered pages under the main-app address whose
// path ends in ".action", driven by form or query fields (the method `m` among them) and
// answering with HTML, JSON or a redirect. A Client logs in through the distributor (package
// meridane) on the same transport, so the login's cookies reach the Action pages; redirects are
// never followed, by the Action requests or by the logins made for them: a 3xx answer is itself
// the result. One client serves one command from one thread. Nothing is retried.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "httpclient/transport.h"
#include "meridane/client.h"
#include "meridaneaction/receipt.h"

namespace vellora::meridaneaction {

// The most a post's answer may hold, and the most a download may store.
inline constexpr size_t kMaxAnswerBytes = 16'777'216;
inline constexpr size_t kMaxDownloadBytes = 5'242'880;

// Form or query fields: name -> values in order. Encoded with the names in ascending byte order.
using Values = std::map<std::string, std::vector<std::string>>;

// Errors common to the calls below (vellora::Error), `resource` and `operation` being the caller's:
//   the login's error of meridane::Client::AcquireActionSession, unchanged;
//   "invalid meridane Action path <path quoted>" for an empty path, one not starting with "/" or
//     one containing "://" (checked after the login, before any Action request);
//   "meridane <resource> <operation> Action request failed: <cause>" (transport, time limit; the
//     binding in the cause's address shows as "[REDACTED]");
//   "meridane <resource> <operation> Action response failed: <cause>" (the answer's head came, its
//     body could not be read; the binding hidden as above);
//   "meridane <resource> <operation> Action response exceeds 16777216 bytes" (posts);
//   "meridane <resource> <operation> Action returned HTTP <status>" outside 200-399.
class Client {
 public:
  const std::string& BaseURL() const { return base_url_; }
  // The session binding; empty until the first Form or MultipartFile call.
  const std::string& binding() const { return binding_; }

  // POSTs a copy of `values` form-encoded to `action_path`: a write when `submitting` (the form
  // changes the resource), else a read that gives the page back. The first Form or MultipartFile call
  // of the client logs in afresh (the credential cache is refreshed) and keeps the binding for
  // the later ones. Gives the receipt of the answer (see Do below).
  Receipt Form(const std::string& project_path, const config::Config& settings, const std::string& resource,
               const Values& values, const std::string& operation, const std::string& action_path,
               bool submitting);

  // POSTs `values` and, when `file_path` is not blank, the file (part `file_field`, its base name
  // as file name, application/octet-stream) as multipart/form-data, built in memory. The login as
  // for Form. Also throws the system's error when the file cannot be read.
  Receipt MultipartFile(const std::string& project_path, const config::Config& settings,
                        const std::string& resource, const Values& values, const std::string& operation,
                        const std::string& action_path, const std::string& file_field,
                        const std::string& file_path, bool submitting);

  // GETs `action_path` with `query` beside the binding of a fresh login (never kept) and stores the
  // body in a new file at `output_path` (made absolute; parent folders 0755): streamed into an
  // owner-only temporary file ".vellora-static-resource-*" beside it, then moved into place
  // without ever replacing a file. Gives a receipt with status "received" and the absolute
  // OutputPath. Throws, besides the errors above, "meridane staticResource download exceeds 5 MiB"
  // past 5,242,880 bytes, "refusing to overwrite existing staticResource output <absolute path>"
  // when the target exists once the body is in, or the system's file error. A failure leaves no
  // file behind and an existing target as it was.
  Receipt Download(const std::string& project_path, const config::Config& settings,
                   const std::string& resource, const Values& query, const std::string& operation,
                   const std::string& action_path, const std::string& output_path) const;

  // The address of `action_path` under the main-app address with the query field `binding` set to
  // `binding` (replacing one in the path, the path's other fields kept), fields in ascending order.
  // Throws the Action path error above.
  std::string ActionURL(const std::string& action_path, const std::string& binding) const;

 private:
  friend Client New(const std::string& main_app_url);
  Client(std::string base_url, httpclient::Transport http, meridane::Client session);

  const std::string& EnsureSession(const std::string& project_path, const config::Config& settings);
  std::string ActionURL(const std::string& action_path, const std::string& binding,
                        const Values& extra) const;

  // Sends a post with the Action headers and reads its answer into a receipt: status
  // "submitted", or "received" with the redacted body as Content when not `submitting`; the
  // resource-id header X-Vellora-Resource-Id as ID ("response_header"); a relative Location as
  // Location without its query, and its resourceId or id as ID ("redirect_location") when the
  // header gave none. RawContent always holds the body.
  Receipt Do(httpclient::Request& request, const std::string& resource, const std::string& operation,
             bool submitting) const;

  // Inside a catch block: "meridane <resource> <operation> Action request failed: <cause>", or
  // "... Action response failed: <cause>" when the answer's body could not be read; the binding
  // that the cause's address carries redacted.
  [[noreturn]] static void RequestFailed(const std::string& resource, const std::string& operation);

  std::string base_url_;
  httpclient::Transport http_;
  meridane::Client session_;
  std::string binding_;
};

// A client of the main application at `main_app_url` (the address rule of meridane: trimmed of
// white space and trailing "/", an http or https URL with a host). Its transport keeps cookies in
// memory, gives each request 60 s, verifies certificates and follows no redirect; its session
// client shares it. Throws "invalid meridane mainAppUrl <address quoted as given>".
Client New(const std::string& main_app_url);

// `body` with the values of credentials hidden as "[REDACTED]": query-style pairs whose name ends
// in binding, accessToken, pluginToken, token or password (any case) up to the next "&", blank,
// quote or angle bracket; the value attribute of a form field named exactly one of those words,
// whether it stands after or before the name; and JSON members of those names (string or number
// values). Other text, "passwordHint" values included, stays as it is. A pattern-based filter:
// it hides what these shapes cover, not every secret a page could spell out.
std::string SanitizeResponseContent(std::string_view body);

}  // namespace vellora::meridaneaction
