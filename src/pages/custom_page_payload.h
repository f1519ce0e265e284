// The custom page document rules: how a payload argument is read, the consistency between a
// page's layout (pageContent) and its component list (compList), how an update is merged into the
// current page, and the summary in which pages and their component references are shown.
//
// "The first of" several values below is what FirstAny picks (present, not null, text form
// neither empty nor "<nil>"); values keep their JSON type.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vellora::pages {

// The JSON object of a payload argument: jsonx::ParseEncodedObject with `label` ("@path" reads the
// file, relative to `cwd`; otherwise percent-decoded JSON text); when that fails, the argument
// itself as the JSON text of an object; when that fails too, the first failure. A "@path" argument
// never falls back: its read or parse error is the result.
nlohmann::json CustomPagePayload(std::string_view argument, std::string_view label, const std::string& cwd);

// Throws the first inconsistency of a page payload: the strict list errors of compList, then of
// pageContent; "customPage compList entries must include id", "customPage compList entries must
// include compUniName; compName alone is not accepted"; per pageContent entry i (comId against
// componentInfo.id, both as trimmed texts): "customPage pageContent[i] with componentInfo.id must
// include matching comId", "customPage pageContent[i] comId \"a\" must match componentInfo.id
// \"b\"", "customPage compList is required when pageContent references comId \"a\"", "customPage
// pageContent comId \"a\" is not present in compList ids".
// Also refuses a member of the summary that is no page field (componentRefs, the tool's own view
// of pageContent), naming the payload that restores a page instead: a summary sent back would
// store that view in the page and leave the layout as it is.
void ValidateCustomPagePayload(const nlohmann::json& payload);

// The page as an update payload that puts back what an update may change: id (first of id,
// customPageId) and pageApi (first of pageApi, apiName, apiname) name the page, pageLabel as
// stored when it has one, and pageContent, canvasStyleData and compList as stored, each null
// when the page has none, so that updating back also takes away what a later update added.
nlohmann::json CustomPageRestorePayload(const nlohmann::json& page);

// The document an update saves: id, pageLabel, pageApi, pageContent, canvasStyleData, compList,
// orgId, renderVersion, version, isTemplate, apiName, createBy and createDate of `current` (when
// present and not null), overwritten by every key of `update` (nulls included); then the current
// id (first of id, customPageId, as text) and API name (first of pageApi, apiName, apiname) win.
// Throws "customPage update id \"u\" does not match current id \"c\"" and "customPage update pageApi
// \"u\" does not match current pageApi \"c\"" when both sides have text and differ.
nlohmann::json MergeCustomPageUpdatePayload(const nlohmann::json& current, const nlohmann::json& update);

// One reference per object of the page's pageContent (read leniently): {comId: first of comId,
// id; embedded: the entry's embedded when it has a text form, else false; name: first of name,
// component, compUniName; version: text of the first of version, renderVersion, else of
// componentInfo's version, renderVersion, buildVersion, left out when none; workspaceUrl: "" without
// a propObj object, else first of its workspaceUrl, url (null when neither)}.
nlohmann::json CustomPageComponentRefs(const nlohmann::json& page);

// {canvasStyleData (null when missing or empty), componentRefs, id (first of id, customPageId),
// pageApi (first of pageApi, apiName, apiname), pageLabel (first of pageLabel, label, name),
// renderVersion (first of renderVersion, version)}.
nlohmann::json CustomPageSummary(const nlohmann::json& page);

// The summaries of ResponseList(answer): always an array.
nlohmann::json CustomPageListOutput(const nlohmann::json& answer);

}  // namespace vellora::pages
