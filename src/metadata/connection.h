// The MetadataService connection of one command: which project it works on, where MetadataService
// is, which tokens go with every request, and the request layer that sends them (requests.cpp).
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "httpclient/transport.h"

namespace vellora::base {
struct TypedPath;
}  // namespace vellora::base

namespace vellora::metadata {

inline constexpr const char* kServiceURLVariable = "VELLORA_METADATA_SERVICE_URL";
inline constexpr const char* kServiceTokenVariable = "VELLORA_METADATA_SERVICE_ACCESS_TOKEN";

// The HTTP client of a connection: 180 s per exchange (redirects and reading the answer included),
// redirects followed, no cookie store, certificates verified.
httpclient::Transport DefaultTransport();

// One answer of MetadataService, its status not judged.
struct Answer {
  std::string body;
  int status = 0;
  httpclient::Sent sent;
};

// The connection for a single command; never shared between commands or threads.
struct Client {
  std::string baseURL;           // no trailing "/"; "" until known (filled at the first request)
  std::string token;             // access token without "Bearer "; may be empty
  std::string velloraUserToken;  // may be empty
  std::string projectPath;       // the project directory as the user typed it, else `cwd`
  std::string platformMode;      // "solvane" or "meridane"
  bool meridaneAuth = false;     // the access token came from the meridane main-app login
  httpclient::Transport http = DefaultTransport();  // 180 s per exchange, redirects followed, no cookies
  std::string cwd;                                  // the command's working directory ("@file" arguments)
  std::ostream* promptOut = nullptr;                // where the address prompt is written (standard error)
  // What the requests of this connection do to the tenant (httpclient::Request::effect): the verb
  // row of a command that only reads marks it so, as do the stages whose posts only read.
  httpclient::Effect effect = httpclient::Effect::kByMethod;
  // Said of each write of this connection whose outcome is unknown (empty members: the defaults).
  httpclient::WriteNote writeNote;

  // The project directory to open files in: projectPath made absolute against `cwd`. Printed and
  // stored texts use projectPath itself.
  std::string ProjectFolder() const;

  // The request operations. `body`, when given, is sent as compact JSON. A status outside
  // 200-299 fails with "metadata service http <status>: <answer>" after at most one renewal of a
  // rejected token and one repetition; transport failures pass unchanged. For a write only a
  // refusal is a plain failure: a 5xx or 3xx, and a 2xx answer that is neither blank nor JSON,
  // fail as httpclient::OutcomeUnknownError naming the write (httpclient::ThrowAnswerFailure).
  // A plan or a mutation (POST /metadata/v1/plans or /metadata/v1/<domain>:mutate) that
  // RejectDestructiveWithoutRecord refuses is refused, labelled "refused to post <path>", before
  // anything is sent.

  // Prints the answer two-space-indented as received ("{}" for a blank answer, a non-JSON answer
  // unchanged) and a line feed. `before_print`, when set, first sees the answer decoded (null when
  // it is no JSON), so that what the service took on is known even when the print fails.
  using AnswerSeen = std::function<void(const nlohmann::json& answer)>;
  void WriteJSON(std::ostream& out, const std::string& method, const std::string& path,
                 const nlohmann::json* body = nullptr, const AnswerSeen& before_print = {});
  // The decoded answer ({} for a blank one); throws the reader's error.
  nlohmann::json RequestJSONValue(const std::string& method, const std::string& path,
                                  const nlohmann::json* body = nullptr);
  // As requestJSONValue; throws "metadata service response is not a JSON object" for other values.
  nlohmann::json RequestJSONMap(const std::string& method, const std::string& path,
                                const nlohmann::json* body = nullptr);
  // As RequestJSONMap, with the body already in its compact request form (jsonx::MarshalRequest),
  // for a caller that writes a large body straight from text rather than through a value.
  nlohmann::json RequestJSONMapEncoded(const std::string& method, const std::string& path,
                                       const std::string& body);
  // Sends the file at `file_path` as the body (streamed; opened again for a repetition) and gives
  // the answer decoded as a JSON object; a blank answer fails with the reader's error. The file's
  // errors name it as typed.
  nlohmann::json RequestFileJSONMap(const std::string& method, const std::string& path,
                                    const base::TypedPath& file_path, const std::string& content_type);

  // One exchange each, nothing judged or retried. `body` null: no body and no Content-Type. A
  // blank BaseURL is resolved first through ServiceURL (which may prompt).
  Answer DoJSON(const std::string& method, const std::string& path, const std::string* body);
  // A streamed body of unannounced length; `content_type` is sent when not empty.
  Answer DoReader(const std::string& method, const std::string& path, httpclient::BodyReader reader,
                  const std::string& content_type);
  // DoReader over the file at `file_path`; throws the open error unchanged.
  Answer DoFile(const std::string& method, const std::string& path, const base::TypedPath& file_path,
                const std::string& content_type);

  // After a rejected token: true when it has been renewed, so the request should be sent once
  // more (the cache entry is dropped first). Throws when the renewal itself fails.
  bool RenewRejectedToken();
  // Drops the credential cache entry when the answer rejects a token that may be renewed.
  void ClearCacheIfInvalidToken(int status, const std::string& answer);

  // For the data commands: when `token` is blank, resolves a new access token (RefreshAccessToken)
  // and uses it as both tokens. Throws the refresh error or "Vellora accessToken refresh did not
  // return a usable token".
  void EnsureVelloraAccessToken();

 private:
  // A request to BaseURL + `path` with the token headers; resolves a blank BaseURL first.
  httpclient::Request NewRequest(const std::string& method, const std::string& path,
                                 const std::string& content_type);
  // Runs `exchange`, renews and repeats once when allowed (config::RunWithTokenRenewal), and
  // fails on a final non-2xx status.
  std::string Send(const std::function<Answer()>& exchange);
};

// WriteJSON of a plan request to /metadata/v1/plans; a lost answer or a stop in flight adds that
// filing it again applies nothing twice.
void FilePlan(Client& c, std::ostream& out, const nlohmann::json& request);

// True when the answer names a rejected or expired token: in its members when it is a JSON object,
// else anywhere in its text.
bool IsInvalidTokenResponse(const std::string& answer);

// True when `arg` is a JSON document in one of the forms ParseObject reads rather than a word: it
// begins after blanks with "@" (a file) or "{", or holds "%7B"/"%7b" (percent-encoded).
bool IsDocumentArg(std::string_view arg);

// True when `arg` names a project directory: exactly "."; or, unless IsDocumentArg, an existing
// directory (a relative path is taken from `cwd`, the process's current directory when empty)
// that holds an entry named vellora-cli.config.json.
bool IsProjectPath(const std::string& arg, const std::string& cwd = "");

// The connection for the words after the verb and the target, and the words left after an
// optional project path (the first word when IsProjectPath accepts it, kept as typed, "." too;
// otherwise the project is `cwd`). Reads the platform mode, the configured address and the
// tokens from ProjectFolder(), so their errors come before any usage error. `prompt_out`
// receives the address prompt, if one is needed.
std::pair<Client, std::vector<std::string>> NewClient(const std::vector<std::string>& args,
                                                      const std::string& cwd, std::ostream& prompt_out);

// The configured address without trailing "/": VELLORA_METADATA_SERVICE_URL (trimmed), else the
// active environment's metadataServiceUrl, metadata_service_url or metadataService.url; "" when
// none (an unreadable configuration counts as none). Throws ValidateMetadataServiceURL's error.
std::string ConfiguredServiceURL(const std::string& project);

// ConfiguredServiceURL, else the address asked for on the console and saved in the active
// environment. Throws "MetadataService/VADOR URL is required before calling vador; ..." when
// there is none to ask for or the console cannot be asked.
std::string ServiceURL(const std::string& project, std::ostream& prompt_out);

// Asks for the address on `prompt_out` and reads one line (only when standard input is a
// terminal), validates it and saves it as metadataService.url of `env` under `env_name` in `root`,
// rewriting vellora-cli.config.json atomically with its mode kept. Returns the trimmed address.
std::string PromptAndSaveMetadataServiceURL(const std::string& project, nlohmann::json root,
                                            const std::string& env_name, nlohmann::json env,
                                            std::ostream& prompt_out);

// Throws "MetadataService/VADOR URL must be an absolute http(s) URL, got <quoted>" when `text` has
// no scheme or host, "... must use http or https, got <quoted>" for another scheme.
void ValidateMetadataServiceURL(const std::string& text);

// True when standard input is a terminal (or what the test seam says).
bool StdinIsInteractive();

// Replaces the console reader and the terminal check of the address prompt while alive. For
// tests only; not thread-safe.
class ScopedPromptForTesting {
 public:
  ScopedPromptForTesting(std::istream& in, bool interactive);
  ~ScopedPromptForTesting();
  ScopedPromptForTesting(const ScopedPromptForTesting&) = delete;
  ScopedPromptForTesting& operator=(const ScopedPromptForTesting&) = delete;

 private:
  std::istream* previous_in_;
  int previous_interactive_;
};

// The access token (through TrimBearer): VELLORA_METADATA_SERVICE_ACCESS_TOKEN, else TokenFromMap
// of the active environment, else the resolved settings' metadataServiceAccessToken, accessToken
// or token. "" at once when the project has no configuration file. Throws config::Load's error.
std::string AccessToken(const std::string& project);

// The user token (through TrimBearer): the active environment's accessToken or token, else the
// resolved settings' ones. "" at once when the project has no configuration file.
std::string VelloraUserToken(const std::string& project);

// An environment's MetadataService token: metadataService.accessToken or .token, else its
// metadataServiceAccessToken, accessToken or token; "" for none or no object.
std::string TokenFromMap(const nlohmann::json& env);

// `text` trimmed, without a leading "bearer " in any letter case, trimmed again.
std::string TrimBearer(std::string_view text);

// The meridane main-app session token (through TrimBearer) for the project's resolved settings.
// Throws "meridane login did not return a token usable by MetadataService" for an empty one, and
// the errors of loading and logging in unchanged.
std::string MeridaneSessionToken(const std::string& project);

// Obtains a main-app session for the project and its resolved settings and gives its token.
using MeridaneSessionSource =
    std::function<std::string(const std::string& project, const config::Config& settings)>;

// Replaces the main-app session source while alive. For tests only; not thread-safe.
class ScopedMeridaneSessionForTesting {
 public:
  explicit ScopedMeridaneSessionForTesting(MeridaneSessionSource source);
  ~ScopedMeridaneSessionForTesting();
  ScopedMeridaneSessionForTesting(const ScopedMeridaneSessionForTesting&) = delete;
  ScopedMeridaneSessionForTesting& operator=(const ScopedMeridaneSessionForTesting&) = delete;

 private:
  MeridaneSessionSource previous_;
};

}  // namespace vellora::metadata
