/*
 * Turns the project's configuration into a table of list requests, grouped by domain, and works
 * through it one domain after another. Within a domain the candidates are tried in order until one
 * gives an answer without a business error; its items are counted and sampled, while failures are
 * collected as issue texts. Each call runs through token renewal, so a rejected token can lead to
 * a second attempt with a renewed configuration. The configuration loaded at the start is shared
 * by all domains and is not replaced by a renewed one.
 */
#include "scan/online.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "config/credentials.h"
#include "config/renewal.h"
#include "httpclient/client.h"
#include "httpclient/transport.h"
#include "jsonx/member.h"
#include "jsonx/text.h"
#include "metadata/values.h"
#include "secrets/secrets.h"

namespace vellora::scan {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::chrono::seconds kRequestTimeLimit(60);
// Bounds only the sample in the report; the count still covers all items found in the answer.
constexpr size_t kSampleLimit = 20;
// ItemsAt tests with `>`, so depths 0 to 32 are examined and anything nested deeper yields no
// items. This bounds the recursion on an answer whose shape the server decides.
constexpr int kMaxItemDepth = 32;
constexpr const char* kUserTokenVariable = "VELLORA_ACCESS_TOKEN";

constexpr std::string_view kSampleMembers[] = {
    "id",          "name",      "label",      "apiname", "apiName",  "compName", "component",
    "compUniName", "htmlLabel", "scriptName", "objName", "isactive", "isActive"};

// One way of asking for a domain's list. `transport` selects the client call in
// CallOnlineHighCodePathOnce, and `header` matters only to "devconsole-envelope".
struct Candidate {
  std::string transport;
  std::string base;
  std::string path;
  json body;
  std::optional<json> header;
};

// The order of `candidates` is the order of trying, so a preferred endpoint must come first.
struct DomainSpec {
  std::string domain;
  std::vector<Candidate> candidates;
};

// The access token is offered ahead of the plugin token. Requests on the "setup" transport bypass
// this function and send the access token alone.
std::string DeveloperToken(const config::Config& env) {
  return jsonx::FirstText({env.settings().access_token.value, env.settings().plugin_token.value});
}

// Trailing slashes are cut from a configured base because the candidate paths are appended
// directly and begin with "/".
std::string HighCodeBaseURL(const config::Config& env) {
  std::string base = env.settings().base_url.value;
  return base.empty() ? config::DefaultDeveloperAPIBase() : base::TrimTrailingSlashes(std::move(base));
}

json HighCodePageComponentHeader(const config::Config& env) {
  return {{"appType", "solvane-setup"},
          {"appVersion", "0.0.1"},
          {"accessToken", DeveloperToken(env)},
          {"version", "public"}};
}

// The order of this table is also the order of the domains in the report. A new entry needs one of
// the three transport names that CallOnlineHighCodePathOnce knows.
std::vector<DomainSpec> DomainSpecs(const config::Config& env) {
  const std::string setup = base::TrimTrailingSlashes(env.settings().setup_svc.value);
  const std::string dev = HighCodeBaseURL(env);
  const std::string dispatch = env.settings().dev_svc_dispatch.OrDefault();
  const json list_body = {{"shownum", 2000}, {"showpage", 1}, {"sname", ""}};
  const json pc_header = HighCodePageComponentHeader(env);
  // Asks for page 1 with up to 2000 entries. No further page is requested, so a domain's count is
  // that of the first page.
  auto page = [](json condition) {
    return json{{"pageNo", 1}, {"pageSize", 2000}, {"condition", std::move(condition)}};
  };
  return {
      {"classes", {{"setup", setup, "/api/vlfag/list", list_body, std::nullopt}}},
      {"triggers",
       {{"setup",
         setup,
         "/api/triggerSetup/getTriggerByCondition",
         {{"shownum", "2000"},
          {"showpage", "1"},
          {"sname", ""},
          {"objId", ""},
          {"fid", ""},
          {"rptcond", "lastmodifydate"},
          {"rptorder", "desc"}},
         std::nullopt}}},
      {"timer", {{"setup", setup, "/api/vlPeak/list", list_body, std::nullopt}}},
      {"script",
       {{"devconsole-envelope", dev, "/devconsole/script/pageClientScript",
         page({{"scriptName", ""}, {"pageLabel", ""}, {"objName", ""}}), std::nullopt}}},
      {"staticResource",
       {{"setup", setup, "/api/staticResource/list", json::object(), std::nullopt},
        {"setup", setup, "/api/staticresource/list", json::object(), std::nullopt},
        {"setup",
         setup,
         "/api/staticResources/queryList",
         {{"fileAPI", ""}, {"contentType", ""}, {"keyWord", ""}},
         std::nullopt},
        {"devconsole-token", dev, dispatch + "/staticResource/pageStaticResource",
         page({{"label", ""}, {"fileAPI", ""}}), std::nullopt},
        {"devconsole-token", dev, dispatch + "/staticResource/listStaticResource", json::object(),
         std::nullopt}}},
      {"pagecomponent",
       {{"devconsole-envelope", dev, dispatch + "/custom/pc/1.0/post/pageCustomComp",
         page({{"compName", ""}, {"dtBegin", ""}, {"dtEnd", ""}}), pc_header}}},
      {"html",
       {{"devconsole-token", dev, dispatch + "/htmlComponent/pageHtmlComponent",
         page({{"htmlLabel", ""}, {"apiName", ""}}), std::nullopt}}},
      {"customPage",
       {{"devconsole-envelope", dev, dispatch + "/custom/pc/1.0/post/pageCustomPage",
         page({{"pageLabel", ""}, {"pageApi", ""}}), pc_header}}},
  };
}

// One request of `candidate` with the credentials of `env`; fills `answer` or throws.
void CallOnlineHighCodePathOnce(const config::Config& env, const Candidate& candidate, json& answer) {
  // Every candidate lists: the online scan only reads.
  const httpclient::Client client =
      httpclient::Client{httpclient::Transport({.timeout = kRequestTimeLimit})}.WithEffect(httpclient::Effect::kReads);
  const std::string url = candidate.base + candidate.path;
  // The transports differ in how the token travels: as an argument of PostClass, as an
  // "accessToken" header entry, or inside the head of an envelope.
  if (candidate.transport == "setup") {
    client.PostClass(url, candidate.body, env.settings().access_token.value, &answer);
  } else if (candidate.transport == "devconsole-token") {
    client.PostJSON(url, candidate.body, {{"accessToken", DeveloperToken(env)}}, &answer, false);
  } else if (candidate.transport == "devconsole-envelope") {
    // Without a header of its own the head is the whole environment, as the console expects.
    json head = candidate.header ? *candidate.header : env.raw();
    // The candidate's header was built from the configuration loaded at the start. On a retry
    // `env` is the renewed one, so without this line the head would carry the rejected token
    // again.
    if (candidate.header) head["accessToken"] = DeveloperToken(env);
    client.PostEnvelope(url, candidate.body, &head, &answer);
  } else {
    // Thrown as Error, the type that the domain scan catches and turns into an issue.
    throw Error(fmt::format("unsupported transport {}", candidate.transport));
  }
}

// One call of `candidate`, renewing a rejected token once when the user gave none
// (config::RunWithTokenRenewal). The renewed environment serves this call's retry only.
void CallOnlineHighCodePath(const std::string& project, const config::Config& env, json& answer,
                            const Candidate& candidate) {
  // Shared by the callbacks below: `renew` fills it and the retry in `attempt` dereferences it, so
  // `renew` must have run before a retry. The callbacks capture locals by reference and must not
  // outlive this function.
  std::optional<config::Config> renewed;
  config::TokenRenewal<json> r;
  r.project = project;
  r.user_token_variable = kUserTokenVariable;
  r.attempt = [&](bool retry, json& target) {
    if (!retry) return CallOnlineHighCodePathOnce(env, candidate, target);
    // A failure's server text came through the message door where the request layer built it, and
    // the renewed token was registered when it was issued: the message shows it hidden.
    CallOnlineHighCodePathOnce(*renewed, candidate, target);
  };
  // A rejection can also arrive inside a decoded answer, without any exception, so the answer
  // itself is examined too.
  r.answer_rejection = [](const json& a) { return config::RejectionInAnswer(a); };
  // The failed call's whole error, or the answer's token message, names what was rejected.
  r.renew = [&](const std::string& found, const Error* failure) {
    renewed = config::RefreshRejectedToken(project, "high-code scan",
                                           failure != nullptr ? std::string(failure->what()) : found);
    // Whatever the renewed answer holds is checked by the call itself.
    return true;
  };
  // This error ends the current candidate only; the domain scan records it and goes on to the next
  // one.
  r.still_rejected = [](const std::string& again) {
    throw Error(
        "Vellora accessToken refresh succeeded but high-code scan still rejected the refreshed token: " +
        again);
  };
  config::RunWithTokenRenewal(r, answer);
}

// An array gives its object elements; an object is searched through its wrapper members. For
// {"data":{"list":[{"id":"1"},7]}} the search enters "data", then "list", and returns
// [{"id":"1"}], because 7 is not an object.
json ItemsAt(const json& value, int depth) {
  json items = json::array();
  if (depth > kMaxItemDepth) return items;
  if (value.is_array()) {
    for (const json& element : value) {
      // Arrays inside an array are not searched, so [[{"id":"1"}]] yields nothing.
      if (element.is_object()) items.push_back(element);
    }
  } else if (value.is_object()) {
    for (std::string_view key : {"list", "rows", "records", "items", "data"}) {
      items = ItemsAt(jsonx::Member(value, key), depth + 1);
      // An empty result does not end the search: with {"list":[],"rows":[{"id":"1"}]} the items
      // come from "rows".
      if (!items.empty()) break;
    }
  }
  return items;
}

// Reduces the first items to their identifying members so that the report stays small.
json OnlineHighCodeSample(const json& items) {
  json sample = json::array();
  for (size_t i = 0; i < std::min(kSampleLimit, items.size()); ++i) {
    const json& item = items[i];
    json kept = json::object();
    for (std::string_view key : kSampleMembers) {
      // The text serves only as the test for emptiness; the member's original value is copied, so
      // a number stays a number.
      if (const json& value = jsonx::Member(item, key); !jsonx::TextOf(value).empty())
        kept[std::string(key)] = value;
    }
    // An item with none of the known members is shown by its member names instead: {"foo":1}
    // becomes {"keys":["foo"]}, which reveals the shape of an unfamiliar answer.
    if (kept.empty()) {
      json names = json::array();
      for (const auto& [name, _] : item.items()) names.push_back(name);  // ascending byte order
      kept = {{"keys", std::move(names)}};
    }
    sample.push_back(std::move(kept));
  }
  return sample;
}

// The comma depends on the text gathered so far, so empty parts at the front leave no comma
// behind.
std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ",") + part;
  return out;
}

// Keeps the first occurrence of each name: the five static resource candidates give
// "setup,devconsole-token".
std::string OnlineHighCodeCandidateTransports(const std::vector<Candidate>& candidates) {
  std::vector<std::string> seen;
  for (const Candidate& c : candidates) {
    if (!c.transport.empty() && std::find(seen.begin(), seen.end(), c.transport) == seen.end()) {
      seen.push_back(c.transport);
    }
  }
  return Joined(seen);
}

std::string OnlineHighCodeCandidatePaths(const std::vector<Candidate>& candidates) {
  std::vector<std::string> paths;
  for (const Candidate& c : candidates) paths.push_back(c.path);
  return Joined(paths);
}

// `count` and `passed` stand beside the finished entry so that the totals can be added up without
// reading the JSON back.
struct DomainResult {
  ordered_json entry;
  int64_t count = 0;
  bool passed = false;
};

// The first acceptable answer decides the domain, even when it lists no items; later candidates
// are tried only after a failure. Issues of earlier candidates are dropped once a later one
// passes.
DomainResult ScanOnlineHighCodeDomain(const std::string& project, const config::Config& env,
                                      const DomainSpec& spec) {
  // The joined transports and paths describe the domain only when every candidate fails. A passed
  // entry names the one candidate that answered.
  std::string transport = OnlineHighCodeCandidateTransports(spec.candidates);
  std::string endpoint = OnlineHighCodeCandidatePaths(spec.candidates);
  std::vector<std::string> issues;
  for (const Candidate& candidate : spec.candidates) {
    json answer = json::object();
    try {
      CallOnlineHighCodePath(project, env, answer, candidate);
    } catch (const Error& e) {
      issues.push_back(candidate.path + ": " + e.what());
      continue;
    }
    // A call that returns normally can still carry a business failure. Without this check such an
    // answer would count as a passed domain with no items.
    if (std::string message = OnlineHighCodeResponseError(answer); !message.empty()) {
      issues.push_back(candidate.path + ": " + message);
      continue;
    }
    json items = OnlineHighCodeItems(answer);
    ordered_json entry = {{"domain", spec.domain}, {"transport", candidate.transport}};
    if (!candidate.path.empty()) entry["endpoint"] = candidate.path;
    entry["status"] = "passed";
    entry["count"] = items.size();
    if (!items.empty()) entry["sample"] = ordered_json(OnlineHighCodeSample(items));
    return {std::move(entry), static_cast<int64_t>(items.size()), true};
  }
  ordered_json entry = {{"domain", spec.domain}, {"transport", transport}};
  if (!endpoint.empty()) entry["endpoint"] = endpoint;
  // Covers failed calls and business failures alike; the issue texts tell them apart.
  entry["status"] = "endpoint_unavailable";
  entry["count"] = 0;
  if (!issues.empty()) entry["issues"] = issues;
  return {std::move(entry), 0, false};
}

}  // namespace

// An explicit "result" false decides at once, whatever the code says. Any other "result" leaves
// the decision to the code, so {"result":true,"returnCode":"500","msg":"busy"} still gives "busy".
std::string OnlineHighCodeResponseError(const json& answer) {
  const json& result = jsonx::Member(answer, "result");
  // Only the boolean counts here; a "result" holding the text "false" falls through to the code.
  if (result.is_boolean() && !result.get<bool>()) {
    std::string message = jsonx::FirstTextOf(answer, {"returnInfo", "msg", "errormsg"});
    return message.empty() ? "business response returned result=false" : secrets::Message(message);
  }
  std::string code = jsonx::FirstTextOf(answer, {"returnCode", "code"});
  // An answer without any code is a success, since many list answers may hold nothing but their
  // items.
  if (code.empty() || code == "1" || code == "200" || code == "000-000" ||
      code.find("-000-") != std::string::npos || base::EqualFold(code, "success")) {
    return "";
  }
  std::string message = jsonx::FirstTextOf(answer, {"returnInfo", "msg", "errormsg"});
  return secrets::Message(message.empty() ? "business response returned code " + code : message);
}

json OnlineHighCodeItems(const json& answer) { return ItemsAt(answer, 0); }

ordered_json ScanOnlineHighCodeProject(const std::string& project, const std::string& cwd) {
  // The process's directory is read only when `cwd` is empty and `project` is not absolute. With
  // project "p" and cwd "/w" the scan works on "/w/p".
  std::string dir = project.empty() ? (cwd.empty() ? base::CurrentDir() : cwd) : project;
  if (!base::IsAbsPath(dir)) dir = base::AbsPath(dir, cwd.empty() ? base::CurrentDir() : cwd);
  dir = base::CleanPath(dir);
  // Loaded before the first request and outside any catch, so a configuration error ends the scan
  // instead of becoming an issue.
  config::Config env = config::Load(dir);

  ordered_json domains = ordered_json::array();
  int64_t items = 0, passed = 0, failed = 0;
  for (const DomainSpec& spec : DomainSpecs(env)) {
    DomainResult result = ScanOnlineHighCodeDomain(dir, env, spec);
    items += result.count;
    // `passed` and `failed` count domains, whereas `items` adds up the resources found in them.
    ++(result.passed ? passed : failed);
    domains.push_back(std::move(result.entry));
  }
  // Added without a request and after the loop, so it enters the "domains" total but neither
  // "passed" nor "failed": those two add up to 8 while "domains" is 9.
  domains.push_back(
      {{"domain", "sidecar"},
       {"transport", "external"},
       {"status", "out_of_scope"},
       {"count", 0},
       {"issues",
        ordered_json::array(
            {"sidecar is external deployment runtime, not Vellora platform metadata; verify it with a "
             "deployment manifest or runtime monitor outside online-highcode"})}});
  // No probe yields "unsupported_endpoint" today; the total keeps its place in the report.
  ordered_json totals = {{"domains", domains.size()}, {"onlineItems", items}, {"passed", passed},
                         {"failed", failed},          {"unsupported", 0},     {"outOfScope", 1}};
  return {{"mode", "kiv-online-highcode-scan"},
          {"source", "project:" + base::PathBase(dir)},
          {"runtime", "kiv"},
          {"projectPath", dir},
          {"totals", std::move(totals)},
          {"domains", std::move(domains)}};
}

}  // namespace vellora::scan
