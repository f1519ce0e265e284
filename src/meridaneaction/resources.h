// The high-code resources of the main application by resource key, and the static-resource
// rules of upload and download. Each call builds its own Client from the settings' mainAppUrl
// and gives the receipt of one Action call; the errors of New and of the Client calls pass
// unchanged (see client.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "meridaneaction/client.h"
#include "meridaneaction/receipt.h"

namespace vellora::meridaneaction {

inline constexpr const char* kStaticResourcePath = "/staticResource.action";

// The Action path of a resource key (exact, case-sensitive): classes, trigger, timer,
// visualPage, visualPageAccess, visualPageProfileEnable, customComponent, staticResource.
// Throws "unsupported meridane high-code resource <key quoted>".
const std::string& ActionPathOf(const std::string& resource_key);

// A form post to the resource's Action page. The key is looked up before the address.
Receipt ExecuteForm(const std::string& project_path, const config::Config& settings,
                    const std::string& resource_key, const std::string& operation, const Values& values,
                    bool submitting);

// Downloads static resource `resource_id` (m "getResource") into the new file `output_path`;
// operation "pull". See Client::Download.
Receipt ExecuteStaticResourceDownload(const std::string& project_path, const config::Config& settings,
                                      const std::string& resource_id, const std::string& output_path);

// A multipart post to the static-resource page with the file at `file_path` when it is not empty.
// Before any request, a named file must pass CheckStaticResourceFile, and `contentType` in the
// caller's `values` is then set to its extension. The address is checked before the file.
Receipt ExecuteStaticResource(const std::string& project_path, const config::Config& settings,
                              const std::string& operation, Values& values, bool submitting,
                              const std::string& file_path);

// The lower-cased text after the last "." of the last element of `file_name` ("/" and "\" end
// elements); "" when that element has no ".".
std::string StaticResourceExtension(std::string_view file_name);

// Checks the file at `file_path` for upload and gives its extension. Throws the file system's
// error (a missing file included), "meridane staticResource file exceeds 5 MiB: <size> bytes"
// past 5,242,880 bytes, or "meridane staticResource supports png, jpg, gif, js, css, or zip; got
// <extension quoted>".
std::string CheckStaticResourceFile(const std::string& file_path);

}  // namespace vellora::meridaneaction
