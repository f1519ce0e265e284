/*
 * Maps resource keys to Action paths and wraps single Client calls for form posts, downloads and
 * uploads of those resources. The three Execute functions keep no state between calls: each takes
 * the address from the settings, builds a Client and returns its receipt. An upload first runs the
 * local file check, whose result also becomes a form field.
 */
#include "meridaneaction/resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "base/ascii.h"
#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"

namespace vellora::meridaneaction {
namespace {

struct Resource {
  std::string_view key;
  std::string path;
};

// The table is a function-local static holding std::string paths because ActionPathOf returns
// references into it, which must outlive the call.
const std::array<Resource, 8>& Resources() {
  static const std::array<Resource, 8> kTable = {{
      {"classes", "/vlfag.action"},
      {"trigger", "/trigger.action"},
      {"timer", "/vlpeak.action"},
      {"visualPage", "/page.action"},
      {"visualPageAccess", "/saveAccessAuthority.action"},
      {"visualPageProfileEnable", "/savetenableVP.action"},
      {"customComponent", "/customComponent.action"},
      {"staticResource", kStaticResourcePath},
  }};
  return kTable;
}

constexpr std::array<std::string_view, 6> kStaticExtensions = {"png", "jpg", "gif", "js", "css", "zip"};

}  // namespace

const std::string& ActionPathOf(const std::string& resource_key) {
  for (const Resource& r : Resources()) {
    if (r.key == resource_key) return r.path;
  }
  throw Error(fmt::format("unsupported meridane high-code resource {}", base::Quote(resource_key)));
}

// Cutting to the last path element first keeps a dot in a folder name from counting: "v1.2/readme"
// gives "", while "a.min.JS" gives "js".
std::string StaticResourceExtension(std::string_view file_name) {
  size_t element = file_name.find_last_of("/\\");
  if (element != std::string_view::npos) file_name.remove_prefix(element + 1);
  size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? "" : base::AsciiToLower(file_name.substr(dot + 1));
}

std::string CheckStaticResourceFile(const std::string& file_path) {
  base::FileInfo info = base::Stat(file_path);
  // The upload limit is the constant named for downloads; a file of exactly that size passes. Size
  // is tested before the extension, so a file failing both reports its size.
  if (info.size > static_cast<int64_t>(kMaxDownloadBytes)) {
    throw Error(fmt::format("meridane staticResource file exceeds 5 MiB: {} bytes", info.size));
  }
  std::string extension = StaticResourceExtension(file_path);
  // The extension is already lower-case, so "LOGO.PNG" passes as "png"; a name without a dot gives
  // "", which is not in the list and is refused.
  if (std::find(kStaticExtensions.begin(), kStaticExtensions.end(), extension) == kStaticExtensions.end()) {
    throw Error(fmt::format("meridane staticResource supports png, jpg, gif, js, css, or zip; got {}",
                            base::Quote(extension)));
  }
  return extension;
}

Receipt ExecuteForm(const std::string& project_path, const config::Config& settings,
                    const std::string& resource_key, const std::string& operation, const Values& values,
                    bool submitting) {
  // Resolved before the Client is built, so an unknown key is reported even when the address is
  // bad too.
  const std::string& path = ActionPathOf(resource_key);
  Client client = New(settings.settings().main_app_url.value);
  return client.Form(project_path, settings, resource_key, values, operation, path, submitting);
}

Receipt ExecuteStaticResourceDownload(const std::string& project_path, const config::Config& settings,
                                      const std::string& resource_id, const std::string& output_path) {
  Client client = New(settings.settings().main_app_url.value);
  return client.Download(project_path, settings, "staticResource",
                         {{"m", {"getResource"}}, {"resourceId", {resource_id}}}, "pull", kStaticResourcePath,
                         output_path);
}

Receipt ExecuteStaticResource(const std::string& project_path, const config::Config& settings,
                              const std::string& operation, Values& values, bool submitting,
                              const std::string& file_path) {
  Client client = New(settings.settings().main_app_url.value);
  // Replaces whatever the caller had under contentType, and the change stays in the caller's map
  // even if the post then fails. With an empty path the map is left as it came.
  if (!file_path.empty()) values["contentType"] = {CheckStaticResourceFile(file_path)};
  return client.MultipartFile(project_path, settings, "staticResource", values, operation,
                              kStaticResourcePath, "file", file_path, submitting);
}

}  // namespace vellora::meridaneaction
