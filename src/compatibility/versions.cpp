#include "compatibility/versions.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/env.h"
#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "base/url.h"
#include "compatibility/compatibility.h"
#include "compatibility/probe.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/scanner.h"
#include "jsonx/text.h"

namespace vellora::compatibility {
namespace internal {
namespace {

using jsonx::Member;

constexpr std::string_view kProjectConfigSource = "project config";
constexpr std::string_view kMonitorPath = "/vlmonitor/sck";
constexpr std::string_view kCapabilitiesPath = "/metadata/v1/capabilities";
// Answers from outside nest `data` inside `data` only so far before the search gives up.
constexpr int kMaxDataDepth = 32;

// A version is shown to people as the platform's own client printed it: integers through a double
// in base::FormatFloatV's form ("1e+06" for a million).
std::string FirstString(const nlohmann::json& object, std::initializer_list<std::string_view> keys) {
  return jsonx::FirstTextOf(object, keys, {.integers = base::IntegerForm::kAsDouble});
}

std::string VersionFromMap(const nlohmann::json& object, int depth = 0) {
  std::string version = FirstString(object, {"codeVersion", "serviceVersion", "setupSvcVersion",
                                             "metadataServiceVersion", "version", "buildVersion"});
  const nlohmann::json& data = Member(object, "data");
  if (version.empty() && data.is_object() && depth < kMaxDataDepth) return VersionFromMap(data, depth + 1);
  return version;
}

// The version an address answers with, or "" for a failure, a status outside 200-299 or an
// answer whose first JSON value is not an object (what follows that value is not read).
// Failures are not reported: the version is then unknown.
std::string FetchVersion(const std::string& address) {
  try {
    httpclient::Request request;
    request.url = address;
    httpclient::Response response = ProbeTransport().Do(request);
    if (response.status < 200 || response.status > 299) return "";
    const size_t end = jsonx::FirstValueEnd(response.body);
    if (end == std::string::npos) return "";
    nlohmann::json answer = jsonx::Parse(std::string_view(response.body).substr(0, end));
    return answer.is_object() ? VersionFromMap(answer) : "";
  } catch (const Error&) {
    return "";
  }
}

// The first of the four places an environment names its MetadataService address.
std::string AddressIn(const config::Settings& env) {
  return jsonx::FirstText({env.metadata_service_url_dotted.value, env.metadata_service_url.value,
                           env.metadata_service_url_underscored.value, env.metadata_service_block_url.value});
}

std::string ConfiguredMetadataServiceURL(const std::string& project_dir, const config::Settings* settings) {
  std::string url = base::TrimSpace(base::Getenv("VELLORA_METADATA_SERVICE_URL"));
  if (!url.empty()) return url;
  if (settings != nullptr) url = AddressIn(*settings);
  if (!url.empty()) return url;
  try {
    nlohmann::json root = config::Root(project_dir);
    const nlohmann::json& use = Member(root, "use");
    return use.is_string() ? AddressIn(config::Settings::From(Member(root, use.get<std::string>()))) : "";
  } catch (const Error&) {
    return "";  // an unreadable file only means no address
  }
}

Version FromEnvironment(std::string_view name) {
  std::string version = base::TrimSpace(base::Getenv(name));
  return {version, version.empty() ? "" : std::string(name)};
}

// The first of a service's version settings, in the order given.
Version FromSettings(std::initializer_list<const config::Text*> settings) {
  std::vector<std::string> texts;
  for (const config::Text* setting : settings) texts.push_back(setting->value);
  std::string version = jsonx::FirstText(texts);
  return {version, version.empty() ? "" : std::string(kProjectConfigSource)};
}

Version Probe(const std::string& address, std::string_view path) {
  std::string version = FetchVersion(base::TrimTrailingSlashes(address) + std::string(path));
  return {version, version.empty() ? "" : std::string(path)};
}

}  // namespace

Version ResolveMetadataServiceVersion(const std::string& project_dir, const config::Settings* settings) {
  Version v = FromEnvironment("VELLORA_METADATA_SERVICE_VERSION");
  if (v.version.empty() && settings != nullptr) {
    v = FromSettings({&settings->metadata_service_version_dotted, &settings->metadata_service_version,
                      &settings->metadata_service_version_underscored,
                      &settings->metadata_service_block_version});
  }
  if (!v.version.empty()) return v;
  std::string address = ConfiguredMetadataServiceURL(project_dir, settings);
  if (address.empty()) return {};
  v = Probe(address, kMonitorPath);
  return v.version.empty() ? Probe(address, kCapabilitiesPath) : v;
}

Version ResolveSetupSvcVersion(const config::Settings* settings) {
  Version v = FromEnvironment("VELLORA_SETUP_SVC_VERSION");
  if (!v.version.empty() || settings == nullptr) return v;
  v = FromSettings({&settings->setup_svc_version_dotted, &settings->setup_svc_version,
                    &settings->setup_svc_version_underscored, &settings->setup_svc_block_version});
  if (!v.version.empty()) return v;
  std::string address = settings->setup_svc.Trimmed();
  return address.empty() ? Version{} : Probe(address, kMonitorPath);
}

}  // namespace internal

namespace {

// Every maximal run of ASCII digits, in order ("19.7.R8" -> 19, 7, 8). A run too long for 64
// bits saturates, so it still compares above every shorter number.
std::vector<uint64_t> ParseInts(std::string_view text) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      uint64_t digit = static_cast<uint64_t>(text[i] - '0');
      n = n > (UINT64_MAX - digit) / 10 ? UINT64_MAX : n * 10 + digit;
    }
    out.push_back(n);
  }
  return out;
}

}  // namespace

int CompareMetadataServiceVersion(std::string_view a, std::string_view b) {
  std::vector<uint64_t> x = ParseInts(a);
  std::vector<uint64_t> y = ParseInts(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    uint64_t l = i < x.size() ? x[i] : 0;
    uint64_t r = i < y.size() ? y[i] : 0;
    if (l != r) return l > r ? 1 : -1;
  }
  return 0;
}

int CompareSetupSvcVersion(std::string_view a, std::string_view b) {
  return CompareMetadataServiceVersion(a, b);
}

}  // namespace vellora::compatibility
