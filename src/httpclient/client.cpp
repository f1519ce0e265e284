#include "httpclient/client.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/words.h"
#include "httpclient/multipart.h"
#include "jsonx/jsonx.h"
#include "jsonx/request.h"
#include "jsonx/writer.h"
#include "secrets/secrets.h"

namespace vellora::httpclient {
namespace {

// The business check of an answer in the 2xx range, decoded: an answer that is not a JSON object
// passes.
void CheckBusinessCode(const nlohmann::json& answer) {
  if (!answer.is_object()) return;
  auto code_it = answer.find("code");
  std::string code = NumberOrString(code_it == answer.end() ? nullptr : &*code_it, "200");
  if (code == "200" || code.empty()) return;
  auto msg = answer.find("msg");
  if (msg != answer.end() && msg->is_string() && !msg->get_ref<const std::string&>().empty()) {
    throw Error(secrets::Message(msg->get_ref<const std::string&>()));
  }
  throw Error("Unknown exception");
}

// The answer is handed on, not copied: it may be large. For a write only a refusal is a plain
// failure: a 4xx, or a 2xx whose business code refuses it; any other status, and a 2xx that is no
// JSON (cut short by a close, a proxy's or a login page), leave it unknown.
std::string Finish(Response response, nlohmann::json* target, bool check) {
  if (response.status < 200 || response.status > 299) {
    // The answer is shown, its secrets are not.
    ThrowStatusFailure(response, fmt::format("http {}: {}", response.status, secrets::Message(response.body)));
  }
  if (!check && target == nullptr && !response.sent.write) return std::move(response.body);
  std::optional<nlohmann::json> answer;
  try {
    answer = jsonx::Parse(response.body);
  } catch (const Error& e) {
    if (response.sent.write) ThrowAnswerFailure(response.sent, e.what(), true);
    if (target != nullptr) throw;
    // An answer that is not JSON has no business code.
  }
  if (check && answer) CheckBusinessCode(*answer);
  if (target != nullptr) *target = std::move(*answer);
  return std::move(response.body);
}

}  // namespace

std::string NumberOrString(const nlohmann::json* value, std::string_view def) {
  if (value == nullptr || value->is_null()) return std::string(def);
  if (value->is_number_integer()) return jsonx::Marshal(*value);  // exact, whatever its size
  if (value->is_number_float()) return base::FormatFloatFixed0(value->get<double>());
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  return jsonx::Marshal(*value);
}

std::string Client::PostJSON(const std::string& url, const nlohmann::json& body,
                             const std::map<std::string, std::string>& headers, nlohmann::json* target,
                             bool check) const {
  Request request;
  request.method = "POST";
  request.url = url;
  request.body = jsonx::MarshalRequest(body);
  // Platform bodies carry credentials (token exchange, secret keys): never resent elsewhere.
  request.body_holds_secret = true;
  request.effect = effect_;
  SetHeader(request.headers, "Content-Type", "application/json; charset=utf-8");
  for (const auto& [name, value] : headers) SetHeader(request.headers, name, value);
  return Finish(transport_.Do(request), target, check);
}

std::string Client::PostEnvelope(const std::string& url, const nlohmann::json& body, nlohmann::json* head,
                                 nlohmann::json* target) const {
  nlohmann::json default_head = {{"appVersion", "1.0.0"}};
  nlohmann::json& h = head != nullptr && !head->is_null() ? *head : default_head;
  h["source"] = "vellora_cli";
  nlohmann::json envelope = {{"head", h}, {"body", body}};
  return PostJSON(url, envelope, {}, target, true);
}

std::string Client::PostClass(const std::string& url, const nlohmann::json& body, const std::string& token,
                              nlohmann::json* target) const {
  if (token.empty()) throw Error(kEmptyTokenMessage);
  return PostJSON(url, body, {{"accessToken", token}}, target, false);
}

std::string Client::PostMultipartFile(const std::string& url, const std::string& file_path,
                                      std::string_view file_name,
                                      const std::map<std::string, std::string>& fields,
                                      const std::string& token, nlohmann::json* target,
                                      std::chrono::milliseconds time_limit) const {
  if (token.empty()) throw Error(kEmptyTokenMessage);
  // The file's name and the fields go out as text; the file's bytes are the user's own.
  base::CheckForeignWord(file_name);
  for (const auto& [name, value] : fields) {
    base::CheckForeignWord(name);
    base::CheckForeignWord(value);
  }
  internal::MultipartFileBody body(file_path, file_name, fields);
  Request request;
  request.method = "POST";
  request.url = url;
  request.reader = [&body](char* buffer, size_t size) { return body.Read(buffer, size); };
  request.effect = effect_;
  SetHeader(request.headers, "Content-Type", body.ContentType());
  SetHeader(request.headers, "accessToken", token);
  Transport upload = transport_.WithTimeout(time_limit);
  return Finish(upload.Do(request), target, false);
}

}  // namespace vellora::httpclient
