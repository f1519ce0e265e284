/*
 * Builds the platform report as one ordered JSON object and prints it in a single step at the end.
 * WritePlatformDoctor loads the configuration once and fills in edition, status and execution
 * mode. For a meridane project AddMeridane then appends the provider, the main-app origin, the
 * outcome of a live login and the capability table; for other editions the report adds only
 * whether a token is present. Failures travel as exceptions past the print, so a printed report
 * has the status "ok".
 */
#include "provider/platform_doctor.h"

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"
#include "base/gotext.h"
#include "secrets/secrets.h"
#include "base/unicode.h"
#include "config/config.h"
#include "httpclient/urlparts.h"
#include "jsonx/member.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "meridane/client.h"

namespace vellora::provider {
namespace {

// One capability row. Where a MetadataService changes the answer, the row holds both answers.
struct CapabilityRow {
  std::string_view domain;
  std::string_view actions;
  std::string_view availability;          // with a MetadataService
  std::string_view availability_without;  // without one
  std::string_view reason;                // with a MetadataService; "" leaves the key out
  std::string_view reason_without;        // without one
};

constexpr std::string_view kHighcodeReason =
    "authenticated main-app Struts Action adapters are enabled; script, html, Solvane customPage, and "
    "Solvane "
    "pagecomponent remain unsupported on meridane";
constexpr std::string_view kRegistrarReason =
    "main-app exposes no registered management controller; select VADOR";

// Rows are printed in this order. A row whose two answers agree, such as openapi, reads the same
// with or without a MetadataService; dataIndex,dataBulk changes from "enabled" to "requires-vador"
// when there is none. A cell with commas is printed as one text, not split.
constexpr std::array<CapabilityRow, 5> kCapabilities = {{
    {"openapi", "query,pageQuery,create,update,delete,upsert", "enabled", "enabled", "", ""},
    {"metadata", "*", "partial", "unsupported",
     "shared domains and complete API-registrar metadata CRUD are available through MetadataService; "
     "report/dashboard writes remain closed",
     "legacy main-app Jersey Resource endpoints are intentionally disabled because they are unmaintained and "
     "may "
     "be incomplete; no maintained Struts Action metadata adapter is enabled"},
    {"api-registrars", "uiapi-management", "unsupported", "unsupported", kRegistrarReason, kRegistrarReason},
    {"dataIndex,dataBulk", "*", "enabled", "requires-vador", "available through MetadataService",
     "configure MetadataService and select vador or auto"},
    {"highcode", "classes,triggers,timer,visualPage,staticResource,customComponent", "enabled", "enabled",
     kHighcodeReason, kHighcodeReason},
}};

// Looks only at the configuration and sends no request: true means that an address is given, not
// that a service answers.
bool HasMetadataService(const config::Config& settings) {
  if (settings.settings().metadata_service_url.IsSet()) return true;
  return !settings.settings().metadata_service_block_url.Usable().empty();
}

// The environment's own choice only: environment variables and the build play no part here.
std::string SelectedMeridaneProvider(const config::Config& settings) {
  std::string mode = base::ToLower(settings.settings().execution_mode.Trimmed());
  // An explicit uiapi wins even when an address is configured. Anything else, be it blank, "auto"
  // or an unknown word, depends on the address: "auto" with one, "uiapi" without. " VADOR " is
  // trimmed and lower-cased first, so it gives "vador".
  if (mode == "vador" || mode == "uiapi") return mode;
  return HasMetadataService(settings) ? "auto" : "uiapi";
}

// Scheme, "://" and host with its port; "" when the address is unusable.
std::string Origin(const std::string& address) {
  auto url = httpclient::ParseAbsoluteAddress(base::TrimSpace(address));
  return url ? url->scheme + "://" + url->host : "";
}

nlohmann::ordered_json CapabilityJSON(const CapabilityRow& c, bool with_metadata_service) {
  nlohmann::ordered_json row = nlohmann::ordered_json::object();
  row["domain"] = c.domain;
  row["actions"] = c.actions;
  row["availability"] = with_metadata_service ? c.availability : c.availability_without;
  std::string_view reason = with_metadata_service ? c.reason : c.reason_without;
  if (!reason.empty()) row["reason"] = reason;
  return row;
}

// The fields only a meridane project reports, filled in their order.
void AddMeridane(const std::string& project_path, const config::Config& settings,
                 nlohmann::ordered_json& out) {
  out["selectedProvider"] = SelectedMeridaneProvider(settings);
  std::string main_app = settings.settings().main_app_url.value;
  if (std::string o = Origin(main_app); !o.empty()) out["mainAppOrigin"] = o;
  std::string password = settings.settings().password.value;
  out["authConfigured"] = settings.settings().username.IsSet() && !password.empty();
  // Stops before the client is created, so this function never tries to log in with the
  // placeholder.
  if (password == secrets::kPasswordPlaceholder) {
    throw Error("meridane auth.password is still the generated VELLORA_PASSWORD placeholder");
  }

  meridane::Client client = meridane::NewWithHTTPClient(main_app);
  meridane::Session session = client.AcquireSession(project_path, settings);
  std::string user_id = jsonx::FirstTextOf(session.user_info, {"userId", "userid"});
  std::string org_id = jsonx::FirstTextOf(session.user_info, {"orgId", "orgid"});
  // The session may come from a cache, so holding one does not prove that the main app still
  // accepts it. Because this throws, "authenticated" is never written as false.
  if (!client.IsValid(session.binding)) throw Error("meridane session validation failed after login");

  out["authenticated"] = true;
  if (!user_id.empty()) out["userId"] = user_id;
  if (!org_id.empty()) out["orgId"] = org_id;
  // Chosen once for the whole table, and by the address alone: executionMode does not alter the
  // rows.
  bool with_service = HasMetadataService(settings);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const CapabilityRow& row : kCapabilities) {
    rows.push_back(CapabilityJSON(row, with_service));
  }
  out["capabilities"] = std::move(rows);
}

}  // namespace

void WritePlatformDoctor(const std::string& project_path, std::ostream& out) {
  config::Config settings = config::Load(project_path);

  std::string platform_mode;
  try {
    platform_mode = config::PlatformModeOf(settings.settings().platform_mode.value);
  } catch (const Error&) {
    // An unsupported edition is reported empty and checked like solvane.
  }
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  report["platformMode"] = platform_mode;
  report["status"] = "ok";
  // Copied without the trimming and lower-casing that selectedProvider goes through, so the two
  // can differ in spelling.
  if (std::string mode = settings.settings().execution_mode.value; !mode.empty()) {
    report["executionMode"] = mode;
  }
  if (platform_mode == "meridane") {
    AddMeridane(project_path, settings, report);
  } else {
    // One non-empty value of the two is enough. This branch opens no session, so true does not
    // show that a token is accepted.
    report["authConfigured"] =
        !settings.settings().access_token.value.empty() || !settings.settings().vellora_dev.value.empty();
  }

  jsonx::Print(out, report, jsonx::kLine);
}

}  // namespace vellora::provider
