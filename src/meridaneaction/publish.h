// The resolved publish: a save of a high-code record wrapped in an identity procedure, so that
// the caller learns the id of the record the main application saved. Before the save it looks
// for exactly one existing record of the same identity on the resource's list page and reuses
// its id; after the save it takes the id from the answer, the request, the save page or repeated
// list queries, and accepts it only once the record's detail page shows the same identity.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "meridaneaction/client.h"
#include "meridaneaction/receipt.h"

namespace vellora::meridaneaction {

// The texts that identify a record on list and detail pages; each "" when the resource has none.
struct PublishIdentity {
  std::string RecordName;
  std::string APIName;  // a static resource's file API name
  std::string RecordLabel;
  std::string ContentType;  // a static resource's lower-case extension; consulted for those only
};

struct PublishRequest {
  // "classes", "timer", "trigger", "visualPage", "customComponent" or "staticResource".
  std::string ResourceKey;
  std::string ActionPath;  // the save's Action path
  Values FormValues;       // the save's fields, `m` among them
  // The field that carries the record id: "trigger.id", "visualPage.id", "customComponent.id", "_id".
  std::string IDField;
  PublishIdentity Identity;
  std::string FilePath;  // the file to upload; staticResource only
};

struct PublishOptions {
  // The waits before each list query when the save gave no id; one query per wait.
  std::vector<std::chrono::milliseconds> secondary_waits{
      std::chrono::milliseconds(0), std::chrono::milliseconds(200), std::chrono::milliseconds(500),
      std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)};
  // Ends a wait early: the publish then throws PublishCancelled.
  std::stop_token stop;
  // The tool's command that goes on from a record the save created (the publish again, whose
  // look-up finds it): while the id the save's answer named is verified, a stop or a failure names
  // it with this command (httpclient::SavedRecord). "" names nothing.
  std::string goOn;
};

// A publish whose wait was stopped, with the receipt built so far.
class PublishCancelled : public Error {
 public:
  explicit PublishCancelled(Receipt receipt);
  const Receipt& receipt() const { return receipt_; }

 private:
  Receipt receipt_;
};

// Publishes `request` and gives the save's receipt (status "submitted") completed with
// IDResolution "resolved" (ID, ResolutionSource, Verification "detail") or "unresolved" (no ID),
// and ConfigUpdated set to false. An unresolved id is no error. For "staticResource" the file
// is checked first (CheckStaticResourceFile) and `contentType` is set in request.FormValues; no
// other field of `request` changes (the save sends a copy).
// Throws, with nothing saved: the file's errors; "invalid meridane mainAppUrl ..."; "meridane
// <key> pre-publish id lookup failed: <cause>"; "meridane <key> identity is ambiguous: <n> exact
// matches". Then the save's error unchanged (see client.h), or PublishCancelled.
Receipt ExecuteResolvedPublish(const std::string& project_path, const config::Config& settings,
                               PublishRequest& request, const PublishOptions& options = {});

// The ids of the rows of the resource's list page that match the identity exactly (one
// "resolve-id" Form call). Throws the call's error.
std::vector<std::string> LookupExact(Client& client, const std::string& project_path,
                                     const config::Config& settings, const PublishRequest& request);

// Whether the record's detail page (one "verify-id" Form call) shows every identity text; false
// when the call fails or `id` is empty.
bool VerifyID(Client& client, const std::string& project_path, const config::Config& settings,
              const PublishRequest& request, const std::string& id);

// The ids, in page order and each once, of the list rows (tr of class dataRow) whose cells equal
// (trimmed, under Unicode case folding) each non-empty identity text: APIName, RecordName,
// RecordLabel, and for "staticResource" ContentType. A row's id: for "customComponent" the first
// argument of its submitLink(..., 'queryById') call; for "staticResource" its resourceId link
// parameter, decoded; otherwise the id attribute of its first link of class xxx. Rows without id
// are skipped.
std::vector<std::string> ExactMatches(std::string_view resource_key, std::string_view page_html,
                                      const PublishIdentity& identity);

}  // namespace vellora::meridaneaction
