// The request layer of the MetadataService connection: one exchange, the renewal of a rejected
// token, and the four request operations.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "base/env.h"
#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "config/cache.h"
#include "config/credentials.h"
#include "config/renewal.h"
#include "console/request_note.h"
#include "jsonx/jsonx.h"
#include "jsonx/request.h"
#include "jsonx/writer.h"
#include "metadata/connection.h"
#include "metadata/internal.h"
#include "metadata/plan_requests.h"
#include "secrets/secrets.h"

namespace vellora::metadata {
namespace {

bool Succeeded(int status) { return status >= 200 && status <= 299; }

// A rejected token that this command may renew: a 401 naming a token problem, and no token given
// through the environment (which is the user's to replace).
bool RenewableRejection(int status, const std::string& answer) {
  return status == 401 && IsInvalidTokenResponse(answer) &&
         base::TrimSpace(base::Getenv(kServiceTokenVariable)).empty();
}

// The answer's value; {} for a blank one.
nlohmann::json DecodedAnswer(const std::string& answer) {
  if (base::TrimSpace(answer).empty()) return nlohmann::json::object();
  return jsonx::Parse(answer);
}

nlohmann::json ObjectAnswer(nlohmann::json value) {
  if (!value.is_object()) throw Error("metadata service response is not a JSON object");
  return value;
}

// Every plan and mutation is sent through here, whoever built it (the verbs, the shortcuts, the
// live replay's captures): a destructive one that names no record is refused before anything is
// sent, as the verbs refuse it under their own labels.
void RefuseRecordlessWrite(const std::string& method, const std::string& path, const nlohmann::json* body) {
  if (body == nullptr || method != "POST") return;
  if (path != "/metadata/v1/plans" && !path.ends_with(":mutate")) return;
  RejectDestructiveWithoutRecord(*body, "refused to post " + path);
}

// Closes the descriptor when it goes out of scope.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool IsInvalidTokenResponse(const std::string& answer) {
  try {
    nlohmann::json decoded = jsonx::Parse(answer);
    if (decoded.is_object() && !config::AccessTokenErrorMessage(decoded).empty()) return true;
  } catch (const Error&) {
  }
  return !config::AccessTokenErrorMessage(nlohmann::json(answer)).empty();
}

httpclient::Request Client::NewRequest(const std::string& method, const std::string& path,
                                       const std::string& content_type) {
  if (base::TrimSpace(baseURL).empty()) {
    baseURL = ServiceURL(ProjectFolder(), *promptOut);
    while (baseURL.ends_with('/')) baseURL.pop_back();
  }
  httpclient::Request request;
  request.method = method;
  request.url = baseURL + path;
  request.effect = effect;
  request.note = &writeNote;
  if (!content_type.empty()) httpclient::SetHeader(request.headers, "Content-Type", content_type);
  if (!token.empty()) {
    httpclient::SetHeader(request.headers, "accessToken", token);
    httpclient::SetHeader(request.headers, "Authorization", "Bearer " + token);
  }
  if (!velloraUserToken.empty())
    httpclient::SetHeader(request.headers, "X-Vellora-User-AccessToken", velloraUserToken);
  return request;
}

Answer Client::DoJSON(const std::string& method, const std::string& path, const std::string* body) {
  httpclient::Request request =
      NewRequest(method, path, body == nullptr ? "" : "application/json; charset=utf-8");
  if (body != nullptr) request.body = *body;
  httpclient::Response response = http.Do(request);
  return {std::move(response.body), response.status, std::move(response.sent)};
}

Answer Client::DoReader(const std::string& method, const std::string& path, httpclient::BodyReader reader,
                        const std::string& content_type) {
  httpclient::Request request = NewRequest(method, path, content_type);
  request.reader = std::move(reader);
  httpclient::Response response = http.Do(request);
  return {std::move(response.body), response.status, std::move(response.sent)};
}

Answer Client::DoFile(const std::string& method, const std::string& path, const base::TypedPath& file_path,
                      const std::string& content_type) {
  FileCloser file{::open(file_path.open.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw base::PathError("open", file_path.typed, errno);
  auto reader = [fd = file.fd, &file_path](char* buffer, size_t size) -> size_t {
    for (;;) {
      ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) throw base::PathError("read", file_path.typed, errno);
    }
  };
  return DoReader(method, path, reader, content_type);
}

bool Client::RenewRejectedToken() {
  bool meridane = platformMode == "meridane";
  // A meridane token from the configuration is the user's; only a login token can be renewed.
  if (meridane && !meridaneAuth) return false;
  try {
    config::ClearCacheEntry(ProjectFolder());
  } catch (const Error&) {
    return false;  // the rejected answer is reported instead
  }
  if (meridane) {
    try {
      token = MeridaneSessionToken(ProjectFolder());
    } catch (const Error&) {
      RethrowWrapped("metadata service rejected the meridane session token, and session refresh failed: ");
    }
    velloraUserToken = token;
    return true;
  }
  config::Config settings;
  try {
    settings = config::RefreshAccessToken(ProjectFolder());
  } catch (const Error&) {
    RethrowWrapped(
        "metadata service rejected the cached accessToken, and Vellora accessToken refresh failed: ");
  }
  std::string renewed = internal::SettingsToken(settings);
  if (renewed.empty()) return false;
  token = renewed;
  return true;
}

void Client::ClearCacheIfInvalidToken(int status, const std::string& answer) {
  if (!RenewableRejection(status, answer)) return;
  try {
    config::ClearCacheEntry(ProjectFolder());
  } catch (const Error&) {
    // The rejected answer is what the command reports; a cache that cannot be cleaned is stale.
  }
}

std::string Client::Send(const std::function<Answer()>& exchange) {
  // Only a failed answer counts, and only a 401 naming a token problem; a transport failure is
  // no rejection.
  config::TokenRenewal<Answer> r;
  r.project = ProjectFolder();
  r.user_token_variable = kServiceTokenVariable;
  r.attempt = [&](bool, Answer& target) { target = exchange(); };
  r.failure_rejection = [](const Error&) { return std::string(); };
  r.answer_rejection = [](const Answer& a) {
    return a.status == 401 && IsInvalidTokenResponse(a.body) ? a.body : std::string();
  };
  r.renew = [this](const std::string&, const Error*) { return RenewRejectedToken(); };
  Answer answer;
  config::RunWithTokenRenewal(r, answer);
  if (!Succeeded(answer.status)) {
    ClearCacheIfInvalidToken(answer.status, answer.body);
    // The answer is shown, its secrets are not.
    httpclient::ThrowAnswerFailure(
        answer.sent, fmt::format("metadata service http {}: {}", answer.status, secrets::Message(answer.body)),
        httpclient::StatusLeavesOutcomeUnknown(answer.status));
  }
  // A write's answer the command cannot read (cut short, a proxy's page) tells nothing of it.
  if (answer.sent.write && !base::TrimSpace(answer.body).empty() && !nlohmann::json::accept(answer.body)) {
    try {
      (void)jsonx::Parse(answer.body);
    } catch (const Error& e) {
      httpclient::ThrowAnswerFailure(answer.sent, e.what(), true);
    }
  }
  return std::move(answer.body);
}

void Client::WriteJSON(std::ostream& out, const std::string& method, const std::string& path,
                       const nlohmann::json* body, const AnswerSeen& before_print) {
  RefuseRecordlessWrite(method, path, body);
  std::string encoded = body == nullptr ? "" : jsonx::MarshalRequest(*body);
  std::string answer = Send([&] { return DoJSON(method, path, body == nullptr ? nullptr : &encoded); });
  if (before_print) {
    nlohmann::json decoded;
    try {
      decoded = DecodedAnswer(answer);
    } catch (const Error&) {
      // An answer that is no JSON is printed as it came; it has nothing to name.
    }
    before_print(decoded);
  }
  if (base::TrimSpace(answer).empty()) {
    out << "{}\n";
  } else {
    out << jsonx::Reindent(answer, 2) << '\n';
  }
}

void FilePlan(Client& c, std::ostream& out, const nlohmann::json& request) {
  c.writeNote.more =
      "the service may hold a new plan: nothing changes until a plan is applied, so filing it again applies "
      "nothing twice";
  c.WriteJSON(out, "POST", "/metadata/v1/plans", &request);
  c.writeNote.more.clear();
}

nlohmann::json Client::RequestJSONValue(const std::string& method, const std::string& path,
                                        const nlohmann::json* body) {
  RefuseRecordlessWrite(method, path, body);
  std::string encoded = body == nullptr ? "" : jsonx::MarshalRequest(*body);
  return DecodedAnswer(Send([&] { return DoJSON(method, path, body == nullptr ? nullptr : &encoded); }));
}

nlohmann::json Client::RequestJSONMap(const std::string& method, const std::string& path,
                                      const nlohmann::json* body) {
  return ObjectAnswer(RequestJSONValue(method, path, body));
}

nlohmann::json Client::RequestJSONMapEncoded(const std::string& method, const std::string& path,
                                             const std::string& body) {
  return ObjectAnswer(DecodedAnswer(Send([&] { return DoJSON(method, path, &body); })));
}

nlohmann::json Client::RequestFileJSONMap(const std::string& method, const std::string& path,
                                          const base::TypedPath& file_path, const std::string& content_type) {
  std::string answer = Send([&] { return DoFile(method, path, file_path, content_type); });
  nlohmann::json value = jsonx::Parse(answer);
  if (!value.is_object()) throw Error(jsonx::NotAnObjectText(value));
  return value;
}

}  // namespace vellora::metadata
