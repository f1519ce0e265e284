// The developer-console look-ups of page components: the tenant's list, one platform record by id,
// and one record found through the list by id, element name or name. Every request loads the
// project's resolved environment first (config::Load; its error passes unchanged) and is sent as a
// developer-console envelope with the query head.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "config/config.h"

namespace vellora::pages {

// The developer-console paths of the page component requests (below the console's dispatch
// prefix).
inline constexpr std::string_view kPageComponentListPath = "/custom/pc/1.0/post/pageCustomComp";
inline constexpr std::string_view kPageComponentDetailPath = "/custom/pc/1.0/post/detailCustomComp";
inline constexpr std::string_view kPageComponentDeletePath = "/custom/pc/1.0/post/deleteCustomComp";

// The envelope head of every page component query: {"accessToken": the first of the
// configuration's accessToken and pluginToken texts that is neither "" nor "<nil>" (null when
// there is none), "appType": "solvane-setup", "appVersion": "0.0.1", "source": "vellora_cli",
// "version": "public"}.
nlohmann::json PageComponentQueryHeader(const config::Config& cfg);

// The raw list answer for `filter` (sent as the condition's compName; may be empty): the first
// page of at most 2000 entries. Throws what the post throws.
nlohmann::json PageComponentListAnswer(const std::string& project, const config::Config& cfg,
                                       const std::string& filter);

// The entries of a list answer: the objects of data.list in order; none when data or list has
// another type.
std::vector<nlohmann::json> PageComponentListEntries(const nlohmann::json& answer);

// The summaries of the list for `filter`, in the answer's order, whatever the answer's business
// status: one object per entry with "name" (the first usable of compUniName and name),
// "component" (the first usable of compUniName and component) and "id" (the entry's own id value,
// any type), each null when the entry gives nothing usable. Throws the configuration's or the
// post's error.
std::vector<nlohmann::json> PageComponentList(const base::TypedPath& project, const std::string& filter);

// The platform record of the component `id`: the answer's data object. The answer counts when its
// result is the boolean true or its returnCode reads "200". Throws the configuration's or the
// post's error, "Get PageComponent Details Failed: <returnInfo, msg or \"unknown error\">", or
// "Get PageComponent Details Failed: empty response data" when data is not an object.
nlohmann::json PageComponentDetailByID(const base::TypedPath& project, const std::string& id);

// The platform record of the first list entry (filter `text`) whose id, component or name reads
// exactly `text`, fetched by that entry's id. Throws "pagecomponent \"<text>\" not found" (quoted
// by base::Quote) when no entry matches or the first match has a blank id, or what the list and detail
// requests throw.
nlohmann::json PageComponentDetailFromList(const base::TypedPath& project, const std::string& text);

// "<what> Failed: <v>" where v is the text form of the first usable of the answer's returnInfo,
// msg and "unknown error": the business failure of a page component request.
[[noreturn]] void ThrowPageComponentFailure(std::string_view what, const nlohmann::json& answer);

// True when the text form of the answer's returnCode is exactly "200".
bool PageComponentReturnCodeOK(const nlohmann::json& answer);

// The platform id that the project's own component folder `name` stands for: the id of the list
// entry named by the folder's element name (config.json "component"), else the folder's stored id.
// "" when `name` is no such folder, or neither gives an id. A failed list is only a hint; the read
// error of a config.json that exists but cannot be read is thrown.
std::string LocalPageComponentID(const base::TypedPath& project, const std::string& name);

// The platform record that a bind or a verification names with `reference`: a folder of the
// project's own components (the trimmed reference) by the id it stands for, as pull takes it; an
// element name ("component-...") through the list, then as an id; anything else as an id, then
// through the list (both with `reference` as given). Throws the failure of the list for an
// element name, otherwise of the last look-up tried.
nlohmann::json ResolvePageComponentReference(const base::TypedPath& project, const std::string& reference);

}  // namespace vellora::pages
