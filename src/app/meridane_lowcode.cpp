#include "app/meridane_lowcode.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/unicode.h"

namespace vellora::app {
namespace {

using ResourceAlias = std::pair<std::string_view, std::string_view>;

// Object word -> resource name, compared exactly.
constexpr std::array<ResourceAlias, 34> kResourceAliases = {{
    {"field", "fields"},
    {"fieldId", "fields"},
    {"fieldDependency", "fieldDependency"},
    {"field-dependency", "fieldDependency"},
    {"field-dependencies", "fieldDependency"},
    {"fieldTracking", "fieldTracking"},
    {"fieldTrack", "fieldTracking"},
    {"field-tracking", "fieldTracking"},
    {"detailPageReport", "detailPageReport"},
    {"detail-page-report", "detailPageReport"},
    {"detailPageChart", "detailPageReport"},
    {"detail-page-chart", "detailPageReport"},
    {"pageLayout", "pagelayout"},
    {"layout", "pagelayout"},
    {"record-type", "recordType"},
    {"record-type-list", "recordType"},
    {"currencies", "currency"},
    {"companyCurrency", "currency"},
    {"company-currency", "currency"},
    {"fiscal-year", "fiscalYear"},
    {"fiscalYears", "fiscalYear"},
    {"fiscal-years", "fiscalYear"},
    {"object-view", "view"},
    {"object-views", "view"},
    {"apiRegister", "apiRegistrar"},
    {"api-registrar", "apiRegistrar"},
    {"api-register", "apiRegistrar"},
    {"vlchat", "vlchat"},
    {"vlChat", "vlchat"},
    {"vlchatSetting", "vlchat"},
    {"vlchatFeedTracking", "vlchat"},
    {"feedTracking", "vlchat"},
    {"vlchat-settings", "vlchat"},
    {"vlchat-feed-tracking", "vlchat"},
}};

std::string ResourceName(std::string_view object_word) {
  std::string trimmed = base::TrimSpace(object_word);
  for (const auto& [word, resource] : kResourceAliases) {
    if (word == trimmed) return std::string(resource);
  }
  return trimmed;
}

// Resource name -> its own refusal; every other resource gets the generic one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRefusals = {{
    {"apiRegistrar",
     "meridane UIAPI does not expose a maintained API-registrar management contract; use the VADOR provider"},
    {"detailPageReport",
     "meridane UIAPI does not expose a maintained detail-page report assignment contract; use the VADOR "
     "provider"},
    {"vlchat",
     "vlchat_meridane_uiapi_unsupported: meridane UIAPI has no maintained VLChat settings/feed-tracking "
     "contract; use VADOR"},
}};

}  // namespace

void HandleLowCode(const cli::Invocation& inv) {
  std::string resource = ResourceName(inv.target);
  for (const auto& [name, refusal] : kRefusals) {
    if (name == resource) throw Error(std::string(refusal));
  }
  throw Error(fmt::format(
      "vellora {} {} is not supported by meridane UIAPI: legacy main-app Jersey Resource endpoints are "
      "intentionally disabled; a maintained Struts Action adapter is required",
      inv.verb, resource));
}

}  // namespace vellora::app
