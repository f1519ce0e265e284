/*
 * Posts forms and file uploads to the main application's Action pages and reports each outcome as
 * a Receipt. Form and MultipartFile follow one path: EnsureSession supplies the binding, ActionURL
 * puts it in the query, and Do sends the request and reads the answer. The submitting flag runs
 * through all of it, deciding whether the request counts as a write and whether the receipt shows
 * page content. Login and Action requests share one cookie store, so they must be built on the
 * same transport, as New does.
 */
#include "meridaneaction/client.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "httpclient/multipart.h"
#include "meridaneaction/query.h"

namespace vellora::meridaneaction {
namespace {

// Covers the login as well, because New gives the session client this same transport.
constexpr std::chrono::seconds kTimeout{60};
constexpr const char* kResourceIdHeader = "X-Vellora-Resource-Id";
constexpr const char* kAccept = "text/html,application/xhtml+xml,application/json;q=0.9,*/*;q=0.8";

// The first of `keys` whose first value in `query` is not blank, trimmed; "" when none is.
std::string FirstNonBlank(const Values& query, std::initializer_list<const char*> keys) {
  // Key order is priority, and only a key's first value counts: "resourceId=&id=7" gives "7", but
  // "resourceId=&resourceId=5" gives "".
  for (const char* key : keys) {
    auto it = query.find(key);
    if (it == query.end() || it->second.empty()) continue;
    std::string value = base::TrimSpace(it->second.front());
    if (!value.empty()) return value;
  }
  return "";
}

// Location and id of a relative redirect target; nothing for an absolute or unreadable one.
void ReadLocation(const std::string& location, Receipt& receipt) {
  std::string text = base::TrimSpace(location);
  if (text.empty()) return;
  std::optional<base::URL> url;
  try {
    url = base::ParseURL(text);
  } catch (const Error&) {
    return;
  }
  if (!url->scheme.empty()) return;
  // An id already taken from the response header is kept. Otherwise "/detail.action?resourceId=42"
  // sets ID to "42" with source "redirect_location", and Location becomes "/detail.action".
  if (receipt.ID.empty()) {
    receipt.ID = FirstNonBlank(ParseQuery(url->raw_query), {"resourceId", "id"});
    if (!receipt.ID.empty()) receipt.ResolutionSource = "redirect_location";
  }
  // The query carries the binding: it never shows.
  url->raw_query.clear();
  receipt.Location = url->String();
}

// Builds the whole body in memory, fields first and the file last. With boundary B, a single field
// kind=1 and no file, it is "--B", the disposition line, an empty line, "1" and "--B--", each
// ended by CRLF. The empty line separates part headers from content, so it is needed even when
// there is no Content-Type.
std::string MultipartBody(const Values& values, const std::string& file_field, const std::string& file_path,
                          const std::string& boundary) {
  std::string body;
  auto part = [&](const std::string& disposition, const char* content_type) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
    if (content_type != nullptr) body += std::string("Content-Type: ") + content_type + "\r\n";
    body += "\r\n";
  };
  for (const auto& [name, list] : values) {
    for (const std::string& value : list) {
      part("name=\"" + httpclient::internal::QuoteParam(name) + "\"", nullptr);
      body += value;
      body += "\r\n";
    }
  }
  // A blank path means a form without a file part, not an error.
  if (!base::TrimSpace(file_path).empty()) {
    std::string content = base::ReadFile(file_path);
    // Only the base name is sent, which keeps the local directory out of the request.
    part("name=\"" + httpclient::internal::QuoteParam(file_field) + "\"; filename=\"" +
             httpclient::internal::QuoteParam(base::PathBase(file_path)) + "\"",
         "application/octet-stream");
    body += content;
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace

Client New(const std::string& main_app_url) {
  httpclient::Options options;
  options.timeout = kTimeout;
  options.cookies = true;
  // Do has to see the redirect itself: its Location header can hold the new resource's id, which
  // following it would lose.
  options.follow_redirects = false;
  httpclient::Transport http(options);
  // Shares the cookie store: the login's session cookies reach the Action pages.
  meridane::Client session = meridane::NewWithHTTPClient(main_app_url, http);
  // Taken from the session client because that address is already trimmed and checked, and copied
  // before the client is moved away on the next line.
  std::string base_url = session.BaseURL();
  return Client(std::move(base_url), std::move(http), std::move(session));
}

Client::Client(std::string base_url, httpclient::Transport http, meridane::Client session)
    : base_url_(std::move(base_url)), http_(std::move(http)), session_(std::move(session)) {}

const std::string& Client::EnsureSession(const std::string& project_path, const config::Config& settings) {
  // Logs in on first use only. Once binding_ is set, project_path and settings are not looked at,
  // so one client should serve one project and one login. The empty test is enough because a
  // session's binding is never empty.
  if (binding_.empty()) binding_ = session_.AcquireActionSession(project_path, settings).binding;
  return binding_;
}

std::string Client::ActionURL(const std::string& action_path, const std::string& binding) const {
  return ActionURL(action_path, binding, {});
}

std::string Client::ActionURL(const std::string& action_path, const std::string& binding,
                              const Values& extra) const {
  // The path is appended to the base address as text, so it must start with "/". The "://" test
  // covers the whole string, so a path with a full URL unescaped in its query is refused too.
  if (action_path.empty() || action_path.front() != '/' || action_path.find("://") != std::string::npos) {
    throw Error(fmt::format("invalid meridane Action path {}", base::Quote(action_path)));
  }
  base::URL url = base::ParseURL(base_url_ + action_path);
  Values query = ParseQuery(url.raw_query);
  // Assignment replaces a binding already present in the path, whereas the extra values below are
  // appended: "?tab=1" with an extra tab of 2 sends both.
  query["binding"] = {binding};
  for (const auto& [name, list] : extra) {
    auto& into = query[name];
    into.insert(into.end(), list.begin(), list.end());
  }
  url.raw_query = base::EncodeForm(query);
  return url.String();
}

Receipt Client::Form(const std::string& project_path, const config::Config& settings,
                     const std::string& resource, const Values& values, const std::string& operation,
                     const std::string& action_path, bool submitting) {
  // Comes first because the URL needs the binding; a login error leaves here as it is, without the
  // Action wording of RequestFailed.
  const std::string& binding = EnsureSession(project_path, settings);
  httpclient::Request request;
  request.method = "POST";
  request.body = base::EncodeForm(values);
  request.body_holds_secret = true;
  // A submitted form changes the resource; one that gives its page back (a list, a detail, a
  // look-up of a publish's id) only reads.
  request.effect = submitting ? httpclient::Effect::kWrites : httpclient::Effect::kReads;
  request.url = ActionURL(action_path, binding);
  httpclient::SetHeader(request.headers, "Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  return Do(request, resource, operation, submitting);
}

Receipt Client::MultipartFile(const std::string& project_path, const config::Config& settings,
                              const std::string& resource, const Values& values, const std::string& operation,
                              const std::string& action_path, const std::string& file_field,
                              const std::string& file_path, bool submitting) {
  const std::string& binding = EnsureSession(project_path, settings);
  // The same boundary must reach both the body and the Content-Type header, or the server cannot
  // split the parts.
  std::string boundary = httpclient::internal::RandomBoundary();
  httpclient::Request request;
  request.method = "POST";
  request.body = MultipartBody(values, file_field, file_path, boundary);
  request.body_holds_secret = true;
  // A submitted form changes the resource; one that gives its page back (a list, a detail, a
  // look-up of a publish's id) only reads.
  request.effect = submitting ? httpclient::Effect::kWrites : httpclient::Effect::kReads;
  request.url = ActionURL(action_path, binding);
  httpclient::SetHeader(request.headers, "Content-Type", "multipart/form-data; boundary=" + boundary);
  return Do(request, resource, operation, submitting);
}

// Must be called from inside a catch block, since it picks up the exception being handled. Every
// branch throws again with the resource and operation named, the text sanitized and the original
// passed along as cause. The handler for Error comes last, so that it takes only what the two
// specific ones did not match.
void Client::RequestFailed(const std::string& resource, const std::string& operation) {
  std::exception_ptr cause = std::current_exception();
  try {
    std::rethrow_exception(cause);
  } catch (const httpclient::ReadError& e) {
    throw httpclient::OutcomeUnknownError(fmt::format("meridane {} {} Action response failed: {}", resource,
                                                      operation, SanitizeResponseContent(e.what())),
                                          cause);
  } catch (const httpclient::OutcomeUnknownError& e) {
    // Thrown again under its own type, so that callers can still tell an unknown outcome from a
    // plain failure.
    throw httpclient::OutcomeUnknownError(fmt::format("meridane {} {} Action request failed: {}", resource,
                                                      operation, SanitizeResponseContent(e.what())),
                                          cause);
  } catch (const Error& e) {
    throw Error(fmt::format("meridane {} {} Action request failed: {}", resource, operation,
                            SanitizeResponseContent(e.what())),
                cause);
  }
}

Receipt Client::Do(httpclient::Request& request, const std::string& resource, const std::string& operation,
                   bool submitting) const {
  httpclient::SetHeader(request.headers, "Accept", kAccept);
  httpclient::SetHeader(request.headers, "Referer", base_url_ + "/");
  request.max_body_bytes = kMaxAnswerBytes + 1;
  httpclient::Response response;
  try {
    response = http_.Do(request);
  } catch (const Error&) {
    // Does not return, so the empty response is not examined below.
    RequestFailed(resource, operation);
  }
  if (response.body.size() > kMaxAnswerBytes) {
    throw Error(
        fmt::format("meridane {} {} Action response exceeds {} bytes", resource, operation, kMaxAnswerBytes));
  }
  // An Action answers with its page or a redirect to it; a 5xx says nothing of what it did.
  if (response.status < 200 || response.status > 399) {
    httpclient::ThrowAnswerFailure(
        response.sent, fmt::format("meridane {} {} Action returned HTTP {}", resource, operation, response.status),
        httpclient::StatusLeavesOutcomeUnknown(response.status));
  }
  Receipt receipt;
  receipt.Status = "submitted";
  receipt.Operation = operation;
  receipt.Resource = resource;
  receipt.HTTPStatus = response.status;
  // Read before the redirect target, which makes the header the preferred source: ReadLocation
  // fills ID only while it is empty.
  if (std::string id = base::TrimSpace(httpclient::HeaderValue(response.headers, kResourceIdHeader));
      !id.empty()) {
    receipt.ID = std::move(id);
    receipt.ResolutionSource = "response_header";
  }
  // Content is filled only for requests that read a page; a submitted form leaves it unset and
  // keeps the status "submitted".
  if (!submitting) {
    receipt.Status = "received";
    receipt.Content = SanitizeResponseContent(response.body);
  }
  ReadLocation(httpclient::HeaderValue(response.headers, "Location"), receipt);
  // The body is moved last because the sanitized copy above is made from it. RawContent is the
  // unsanitized answer, so Content is the one meant for showing.
  receipt.RawContent = std::move(response.body);
  return receipt;
}

}  // namespace vellora::meridaneaction
