/*
 * Verifies that a custom page refers to an expected component and prints a JSON report of the
 * result. The options are parsed first, then the page is fetched and its references are reduced to
 * lists of ids, names and versions, and then the expected component is resolved. Three independent
 * checks compare the expectation with those lists and collect issues; the snapshot's mount state
 * is looked at when they found nothing. A mismatch is reported through the status, whereas bad
 * arguments and a failed page request are thrown.
 */
#include "pages/injection_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "config/config.h"
#include "console/guarded.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "pages/component_query.h"
#include "pages/custom_page_payload.h"
#include "pages/custom_page_wire.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

constexpr const char* kInjectionUsage =
    "vellora verify injectionPage <projectPath> <pageApi> [--expected-component <id|name>] "
    "[--expected-component-id <id>] [--expected-component-version <version>] [--stale-policy "
    "warning|failure] "
    "[--snapshot <@json|json>]";

constexpr std::string_view kSnapshotLabel = "vellora verify injectionPage --snapshot";

constexpr const char* kStaleIDIssue =
    "stale_component_reference: customPage comId does not match expected pagecomponent id";
constexpr const char* kStaleNameIssue =
    "stale_component_reference: customPage pageContent does not reference expected component name";
constexpr const char* kStaleVersionIssue =
    "stale_component_reference: customPage or runtime snapshot does not match expected pagecomponent version";

// The text options: each stores its value as typed.
struct TextOption {
  std::string_view name;
  std::string InjectionVerifyOptions::*field;
};

// The last two names share one field, so when both are given the later one on the command line
// stands.
constexpr TextOption kTextOptions[] = {
    {"--expected-component", &InjectionVerifyOptions::expectedComponentArg},
    {"--expected-component-id", &InjectionVerifyOptions::expectedComponentIDArg},
    {"--expected-component-version", &InjectionVerifyOptions::expectedVersionArg},
    {"--expected-version", &InjectionVerifyOptions::expectedVersionArg},
};

// Members whose whole text has to equal the wanted version, unlike the two groups below, which are
// searched for it.
constexpr std::string_view kExactVersionKeys[] = {"componentVersion", "expectedVersion", "version",
                                                  "buildVersion", "scriptVersion"};
constexpr std::string_view kVersionTextKeys[] = {"scriptUrl", "script", "bundleUrl"};
constexpr std::string_view kVersionListKeys[] = {"scriptUrls", "scripts", "resources"};

// Takes the position of the value and checks it against the end of the arguments before reading.
// Case and outer spaces are dropped, so " Warning " gives "warning".
std::string StalePolicyValue(const std::vector<std::string>& args, size_t value_at) {
  constexpr const char* kRefusal = "--stale-policy requires warning or failure";
  if (value_at >= args.size()) throw Error(kRefusal);
  std::string policy = base::ToLower(base::TrimSpace(args[value_at]));
  if (policy != "warning" && policy != "failure") throw Error(kRefusal);
  return policy;
}

// A plain substring test: "1.2" is found in "app-1.2.js" and equally in "app-1.2.3.js". The
// version must not be empty, as empty text is found everywhere; SnapshotContainsVersion returns
// early for that case.
bool TextContains(const json& value, std::string_view version) {
  return base::FormatValueV(value).find(version) != std::string::npos;
}

bool ListContainsVersion(const json& value, std::string_view version) {
  // Two passes are needed. This one covers objects, including those in a list given as JSON text.
  // The one below covers plain strings in a real array, such as ["app-1.2.js"], which the object
  // reader drops.
  for (const json& object : CustomPageObjectList(value)) {
    if (TextContains(object, version)) return true;
  }
  if (!value.is_array()) return false;
  return std::any_of(value.begin(), value.end(),
                     [&](const json& element) { return TextContains(element, version); });
}

// The non-empty trimmed texts of `key` of every reference, in order.
json ReferenceTexts(const json& refs, std::string_view key) {
  json texts = json::array();
  // References without a text are skipped and repeats are kept, so the lists made for different
  // keys may differ in length and must not be matched by position.
  for (const json& ref : refs) {
    if (std::string text = modules::AnyString(Member(ref, key)); !text.empty())
      texts.push_back(std::move(text));
  }
  return texts;
}

// The comparison is exact and respects case: "Card" does not match "card".
bool Holds(const json& texts, const std::string& text) {
  for (const json& t : texts) {
    if (t.is_string() && t.get_ref<const std::string&>() == text) return true;
  }
  return false;
}

// What the report expects of the component.
struct Expectation {
  // Empty text in id, name or version means there is no such expectation, and the matching check
  // is skipped.
  std::string id;
  std::string name;
  std::string version;
  // Stays {} unless the component lookup succeeds.
  json resolved = json::object();
};

Expectation ExpectationOf(const base::TypedPath& project, const InjectionVerifyOptions& options) {
  Expectation expected{base::TrimSpace(options.expectedComponentIDArg), "", options.expectedVersionArg};
  // Without a component argument, no lookup is made and the typed id and version are the whole
  // expectation.
  if (options.expectedComponentArg.empty()) return expected;
  std::optional<json> component;
  try {
    component = ResolvePageComponentForVerify(project, options.expectedComponentArg);
  } catch (const Error&) {
    // An unresolved component is checked by the name as typed; the report shows it unresolved.
  }
  if (!component) {
    // With an explicit id, the id alone identifies the component, so the unresolved name is not
    // added as a second demand.
    if (expected.id.empty()) expected.name = options.expectedComponentArg;
    return expected;
  }
  const json& id = Member(*component, "id");
  // A typed id takes precedence over the resolved one.
  if (expected.id.empty()) expected.id = modules::AnyString(id);
  expected.name = modules::FirstAnyString(
      {Member(*component, "compUniName"), Member(*component, "component"), Member(*component, "name")});
  if (expected.name.empty()) expected.name = base::TrimSpace(options.expectedComponentArg);
  std::string version =
      modules::FirstAnyString({Member(*component, "version"), Member(*component, "renderVersion"),
                               Member(*component, "buildVersion")});
  // This records the component's own id and version even where typed options override them. With
  // version "1.0" typed and "1.2" resolved, the check uses "1.0" and the report shows "1.2" here.
  // It has to come before the next line, which moves the version away.
  expected.resolved = {{"compUniName", expected.name}, {"id", config::StringValue(id)}, {"version", version}};
  if (options.expectedVersionArg.empty()) expected.version = std::move(version);
  return expected;
}

// The status and issue a snapshot gives, or nothing when it shows the component mounted.
std::optional<std::pair<const char*, const char*>> SnapshotFinding(const json& snapshot) {
  const json& element = Member(snapshot, "hasElement");
  // Only an explicit false counts as a finding; a member that is absent or no boolean says
  // nothing.
  if (element.is_boolean() && !element.get<bool>()) {
    return std::pair{"custom_page_missing", "CRM injection route did not render target component element"};
  }
  const json& iframe = Member(snapshot, "hasIframe");
  if (!iframe.is_boolean() || iframe.get<bool>()) return std::nullopt;
  const json& content = Member(snapshot, "hasContent");
  // With hasIframe false, hasContent true gives iframe_missing, and a false or absent hasContent
  // gives component_not_mounted.
  if (content.is_boolean() && content.get<bool>()) {
    return std::pair{"iframe_missing", "component mounted but expected iframe was not detected"};
  }
  return std::pair{"component_not_mounted",
                   "component element exists but no iframe or mounted content was detected"};
}

}  // namespace

InjectionVerifyOptions ParseInjectionVerifyOptions(const std::vector<std::string>& args,
                                                   const std::string& cwd) {
  InjectionVerifyOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--stale-policy") {
      options.stalePolicy = StalePolicyValue(args, ++i);
      continue;
    }
    if (word == "--snapshot") {
      if (++i >= args.size()) throw Error("--snapshot requires a JSON value or @file");
      options.snapshot = CustomPagePayload(args[i], kSnapshotLabel, cwd);
      continue;
    }
    auto option = std::find_if(std::begin(kTextOptions), std::end(kTextOptions),
                               [&](const TextOption& o) { return o.name == word; });
    // An unknown word is passed over, and whatever follows it is examined as a word of its own.
    if (option == std::end(kTextOptions)) continue;
    if (++i >= args.size()) throw Error(fmt::format("{} requires a value", word));
    // The next word is taken as the value whatever it looks like: "--expected-component
    // --snapshot" stores "--snapshot".
    options.*(option->field) = args[i];
  }
  return options;
}

json ResolvePageComponentForVerify(const base::TypedPath& project, std::string_view reference) {
  const std::string trimmed = base::TrimSpace(reference);
  // Blank references are refused before the lookup is called.
  if (trimmed.empty()) throw Error("pagecomponent is required");
  return ResolvePageComponentReference(project, trimmed);
}

bool SnapshotContainsVersion(const json& snapshot, std::string_view version) {
  const std::string wanted = base::TrimSpace(version);
  // An empty version would match any searched text, and an absent or empty snapshot proves
  // nothing, so neither counts as containing the version.
  if (wanted.empty() || !snapshot.is_object() || snapshot.empty()) return false;
  for (std::string_view key : kExactVersionKeys) {
    // A key with a different version does not settle the question: {"version": "1",
    // "scriptVersion": "2"} contains "2".
    if (snapshot.contains(key) && modules::AnyString(snapshot.at(std::string(key))) == wanted) return true;
  }
  for (std::string_view key : kVersionTextKeys) {
    if (snapshot.contains(key) && TextContains(snapshot.at(std::string(key)), wanted)) return true;
  }
  for (std::string_view key : kVersionListKeys) {
    if (snapshot.contains(key) && ListContainsVersion(snapshot.at(std::string(key)), wanted)) return true;
  }
  return false;
}

void HandleInjectionPage(const cli::Invocation& inv) {
  if (inv.verb != "verify") cli::UnsupportedAction("injectionPage", inv.verb);
  const std::vector<std::string>& args = inv.rest;
  // The project path and the page API name have to be present before the options are cut off at
  // position 2 below.
  if (args.size() < 2) throw Error(kInjectionUsage);
  // Parsed before the page is fetched, so a malformed option fails without a request.
  const InjectionVerifyOptions options =
      ParseInjectionVerifyOptions(std::vector<std::string>(args.begin() + 2, args.end()), inv.cwd);
  const base::TypedPath project = modules::TypedProjectPath(args, inv.cwd);
  const json page = CustomPageDetailData(project, args[1]);
  const json refs = CustomPageComponentRefs(page);
  const json ids = ReferenceTexts(refs, "comId");
  const json names = ReferenceTexts(refs, "name");
  const json versions = ReferenceTexts(refs, "version");
  const Expectation expected = ExpectationOf(project, options);

  std::string status = "passed";
  // Under any policy other than warning, a mismatch takes the specific status.
  const std::string stale =
      base::EqualFold(options.stalePolicy, "warning") ? "warning" : "stale_component_reference";
  json issues = json::array();
  // The latest status replaces the earlier one while issues pile up. The three reference checks
  // share one status, so their order affects just the order of the issues.
  auto flag = [&](const char* issue, const std::string& new_status) {
    issues.push_back(issue);
    status = new_status;
  };
  if (!expected.id.empty() && !Holds(ids, expected.id)) flag(kStaleIDIssue, stale);
  if (!expected.name.empty() && !Holds(names, expected.name)) flag(kStaleNameIssue, stale);
  // Either source can satisfy the version: with "1.1" referenced and "1.2" expected, a snapshot
  // whose scriptUrl is "app-1.2.js" raises no issue.
  if (!expected.version.empty() && !Holds(versions, expected.version) &&
      !SnapshotContainsVersion(options.snapshot, expected.version)) {
    flag(kStaleVersionIssue, stale);
  }
  // Without the test for "passed", a snapshot finding would overwrite the status of a stale
  // reference, a warning included.
  if (status == "passed" && options.snapshot.is_object() && !options.snapshot.empty()) {
    if (auto finding = SnapshotFinding(options.snapshot)) flag(finding->second, finding->first);
  }
  // Printed whatever the status is. The expected component appears as typed, beside the values
  // that were actually checked.
  jsonx::Print(inv.out,
               json{{"actualComponentIds", ids},
                    {"actualComponents", names},
                    {"actualVersions", versions},
                    {"customPage", CustomPageSummary(page)},
                    {"expectedComponent", options.expectedComponentArg},
                    {"expectedComponentId", expected.id},
                    {"expectedComponentName", expected.name},
                    {"expectedComponentVersion", expected.version},
                    {"issues", issues},
                    {"pageApi", args[1]},
                    {"resolvedExpectedComponent", expected.resolved},
                    {"snapshot", options.snapshot},
                    {"stalePolicy", options.stalePolicy},
                    {"status", status}},
               jsonx::kLine);
  console::CheckWritten(inv.out);
}

}  // namespace vellora::pages
