/*
 * Saves a record through its Action page and works out which id the record has.
 * ExecuteResolvedPublish looks for an existing record when the form carries no id, posts the save,
 * then tries the sources of an id in turn and checks the result against the detail page.
 * LookupExact and VerifyID are the two reads it builds on, before the save as well as after it.
 * All requests of one publish go through one Client, so the login made by the first serves the
 * rest.
 */
#include "meridaneaction/publish.h"

#include <fmt/format.h>

#include <optional>

#include "base/clock.h"
#include "base/error.h"
#include "base/unicode.h"
#include "httpclient/saved_record.h"
#include "meridaneaction/html.h"
#include "meridaneaction/patterns.h"
#include "meridaneaction/resources.h"

namespace vellora::meridaneaction {
namespace {

constexpr std::string_view kStaticResource = "staticResource";
constexpr std::string_view kCustomComponent = "customComponent";

// A missing field and a field with an empty list both read as "".
std::string FirstValue(const Values& values, const std::string& key) {
  auto it = values.find(key);
  return it == values.end() || it->second.empty() ? "" : it->second.front();
}

std::string FirstNonBlank(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) {
    std::string trimmed = base::TrimSpace(*text);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

// The page's normalised text followed by the values of its input and textarea fields.
std::string SearchableText(std::string_view page) {
  std::string text = NormalizedText(page);
  re2::StringPiece input(page.data(), page.size());
  re2::StringPiece attributes;
  while (RE2::FindAndConsume(&input, patterns::FormField(), &attributes)) {
    std::string value = ParseAttributes({attributes.data(), attributes.size()})["value"];
    // The value attribute sits inside the tag, which NormalizedText drops, so a record shown in an
    // edit form would otherwise not be found.
    if (!value.empty()) text += " " + value;
  }
  return text;
}

// The id of the secondary list queries: one match ends them, several end them without an id.
std::string SecondaryQueryId(Client& client, const std::string& project_path, const config::Config& settings,
                             const PublishRequest& request, const PublishOptions& options, Receipt& receipt) {
  // Each wait precedes one query, and a wait of zero queries at once. The save has already been
  // sent by now, so a stop during a wait throws with the receipt, which keeps what the save
  // answered.
  for (std::chrono::milliseconds wait : options.secondary_waits) {
    if (wait.count() > 0 && !base::SleepFor(wait, options.stop)) throw PublishCancelled(receipt);
    std::vector<std::string> ids;
    try {
      ids = LookupExact(client, project_path, settings, request);
    } catch (const Error&) {
      continue;  // the record may not be listed yet, or the page failed once
    }
    if (ids.size() == 1) return ids.front();
    if (ids.size() > 1) return "";
  }
  return "";
}

}  // namespace

// The base is initialised before receipt_, so the message reads Resource before the receipt is
// moved from.
PublishCancelled::PublishCancelled(Receipt receipt)
    : Error(fmt::format("meridane {} publish cancelled", receipt.Resource)), receipt_(std::move(receipt)) {}

// Errors of the request pass to the caller, which decides: before the save they end the publish,
// after it they only cost one attempt.
std::vector<std::string> LookupExact(Client& client, const std::string& project_path,
                                     const config::Config& settings, const PublishRequest& request) {
  Values values;
  if (request.ResourceKey == kStaticResource) {
    values = {{"m", {"list"}}};
  } else if (request.ResourceKey == kCustomComponent) {
    values = {{"m", {"index"}}};
  } else {
    const PublishIdentity& id = request.Identity;
    // The search field takes a single text, the first that is not blank; ExactMatches still
    // requires all the identity texts that are set.
    values = {{"m", {"list"}},
              {"sname", {FirstNonBlank({&id.APIName, &id.RecordName, &id.RecordLabel})}},
              {"shownum", {"2000"}},
              {"showpage", {"1"}}};
  }
  Receipt answer = client.Form(project_path, settings, request.ResourceKey, values, "resolve-id",
                               request.ActionPath, false);
  // RawContent is matched because Content has been redacted.
  return ExactMatches(request.ResourceKey, answer.RawContent, request.Identity);
}

// Looser than ExactMatches: each identity text need only occur somewhere in the lower-cased page,
// so "Order" is found in "Order Item". It confirms an id that was found another way and cannot
// choose between records.
bool VerifyID(Client& client, const std::string& project_path, const config::Config& settings,
              const PublishRequest& request, const std::string& id) {
  if (id.empty()) return false;
  Values values;
  if (request.ResourceKey == kStaticResource) {
    values = {{"m", {"detail"}}, {"resourceId", {id}}};
  } else if (request.ResourceKey == kCustomComponent) {
    values = {{"m", {"queryById"}}, {"id", {id}}};
  } else {
    values = {{"m", {"detail"}}, {"id", {id}}};
  }
  Receipt answer;
  try {
    answer = client.Form(project_path, settings, request.ResourceKey, values, "verify-id", request.ActionPath,
                         false);
  } catch (const Error&) {
    // A failed read counts as not verified, so after the save it leads to an unresolved receipt
    // instead of an exception that would lose the receipt.
    return false;
  }
  const std::string text = base::ToLower(SearchableText(answer.RawContent));
  const PublishIdentity& identity = request.Identity;
  std::vector<const std::string*> shown = {&identity.APIName, &identity.RecordName, &identity.RecordLabel};
  if (request.ResourceKey == kStaticResource) shown.push_back(&identity.ContentType);
  for (const std::string* value : shown) {
    if (!value->empty() && text.find(base::ToLower(base::TrimSpace(*value))) == std::string::npos)
      return false;
  }
  return true;
}

Receipt ExecuteResolvedPublish(const std::string& project_path, const config::Config& settings,
                               PublishRequest& request, const PublishOptions& options) {
  const std::string& key = request.ResourceKey;
  const bool static_resource = key == kStaticResource;
  // This changes the caller's request, and must come before the copy below so that the save
  // carries the content type.
  if (static_resource) request.FormValues["contentType"] = {CheckStaticResourceFile(request.FilePath)};
  Client client = New(settings.settings().main_app_url.value);
  // The id found by the lookup goes into this copy only; the caller's request keeps its blank id
  // field.
  PublishRequest save = request;

  std::string preflight;
  if (base::TrimSpace(FirstValue(save.FormValues, save.IDField)).empty()) {
    std::vector<std::string> ids;
    try {
      ids = LookupExact(client, project_path, settings, save);
    } catch (const std::exception&) {
      // Nothing has been written yet, so a lookup that fails ends the publish instead of saving
      // without knowing whether the record exists.
      RethrowWrapped(fmt::format("meridane {} pre-publish id lookup failed: ", key));
    }
    if (ids.size() > 1)
      throw Error(fmt::format("meridane {} identity is ambiguous: {} exact matches", key, ids.size()));
    // A single match that fails verification is passed over, and the save then goes out without an
    // id.
    if (ids.size() == 1 && VerifyID(client, project_path, settings, save, ids.front())) {
      preflight = ids.front();
      save.FormValues[save.IDField] = {preflight};
    }
  }

  Receipt receipt =
      static_resource
          ? client.MultipartFile(project_path, settings, key, save.FormValues, "publish", save.ActionPath,
                                 "file", save.FilePath, true)
          : client.Form(project_path, settings, key, save.FormValues, "publish", save.ActionPath, true);

  auto take = [&receipt](std::string id, const char* source) {
    receipt.ID = std::move(id);
    receipt.ResolutionSource = source;
  };
  // An id named by the answer's header or redirect has precedence; the form's own id only fills
  // the gap.
  if (std::string existing = base::TrimSpace(FirstValue(save.FormValues, save.IDField));
      receipt.ID.empty() && !existing.empty()) {
    take(existing, "existing_config");
  }
  // The form field holds the preflight id as well, so the step above may have labelled it
  // "existing_config". This sets the right source, and also replaces an id the answer gave.
  if (!preflight.empty()) take(preflight, "preflight_recovery");
  if (receipt.ID.empty()) {
    std::vector<std::string> ids = ExactMatches(key, receipt.RawContent, save.Identity);
    // None or several matches in the answer leave the id open for the list queries below.
    if (ids.size() == 1) take(ids.front(), "save_body");
  }
  if (receipt.ID.empty()) {
    std::string id = SecondaryQueryId(client, project_path, settings, save, options, receipt);
    if (!id.empty()) take(id, "secondary_query");
  }

  // The id the save's answer named stands for a record that may be new: its verification read
  // names it when it fails or is stopped.
  std::optional<httpclient::SavedRecord> saved;
  if (receipt.ResolutionSource == "save_body" && !options.goOn.empty())
    saved.emplace(fmt::format("{} {}", key, save.Identity.RecordName), receipt.ID, options.goOn);
  // Captures by reference, so it checks the id that receipt holds when it is called.
  auto verified = [&] { return VerifyID(client, project_path, settings, save, receipt.ID); };
  if (!receipt.ID.empty() && (saved ? saved->Guard(verified) : verified())) {
    receipt.IDResolution = "resolved";
    receipt.Verification = "detail";
  } else {
    // The save itself went through, so the receipt is returned all the same, with the unconfirmed
    // id and its source removed so that no caller stores them.
    receipt.IDResolution = "unresolved";
    receipt.ID.clear();
    receipt.ResolutionSource.clear();
    receipt.Verification.clear();
  }
  receipt.ConfigUpdated = false;
  return receipt;
}

}  // namespace vellora::meridaneaction
