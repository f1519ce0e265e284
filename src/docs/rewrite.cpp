// The rewrites every page goes through when printed. Pages are written once for every layout
// the tool has known: the rewrites spell older layout paths and the page components' former
// name as the current layout does.
#include <span>
#include <string>
#include <string_view>

#include "docs/docs.h"
#include "docs/internal.h"

namespace vellora::docs {
namespace {

struct Replacement {
  std::string_view from;
  std::string_view to;
};

// Every occurrence of each `from`, in table order, each on the result of the one before; text a
// replacement writes is never rescanned by that same replacement.
std::string ReplaceEach(std::string text, std::span<const Replacement> table) {
  for (const Replacement& r : table) {
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit = text.find(r.from); hit != std::string::npos; hit = text.find(r.from, pos)) {
      result.append(text, pos, hit - pos);
      result.append(r.to);
      pos = hit + r.from.size();
    }
    result.append(text, pos, std::string::npos);
    text = std::move(result);
  }
  return text;
}

constexpr Replacement kLayoutPaths[] = {
    {"plugins/", "frontend/pagecomponents/"},
    {"`plugins`", "`frontend/pagecomponents`"},
    {"`classes/", "`backend/classes/"},
    {"`triggers/", "`backend/triggers/"},
    {"`schedule/", "`backend/schedule/"},
    {"<projectPath>/classes/", "<projectPath>/backend/classes/"},
    {"<projectPath>/triggers/", "<projectPath>/backend/triggers/"},
    {"<projectPath>/schedule/", "<projectPath>/backend/schedule/"},
};

constexpr Replacement kPageComponentWording[] = {
    {"vellora create plugin", "vellora create pagecomponent"},
    {"vellora publish plugin", "vellora publish pagecomponent"},
    {"vellora get plugin", "vellora get pagecomponent"},
    {"vellora detail plugin", "vellora detail pagecomponent"},
    {"vellora pull plugin", "vellora pull pagecomponent"},
    {"vellora delete plugin", "vellora delete pagecomponent"},
    {"vellora doc plugin", "vellora doc platform/pagecomponent"},
    {"pluginNameOrId", "pageComponentNameOrId"},
    {"pluginName", "pageComponentName"},
    {"pluginId", "pageComponentId"},
    {"插件", "组件"},
};

constexpr std::string_view kPageComponentNote =
    "命名说明：Vellora 自定义页面组件推荐使用 pagecomponent 命令；plugin/plugins 作为历史兼容别名。\n\n";

}  // namespace

std::string CanonicalizeLayoutPaths(std::string text) { return ReplaceEach(std::move(text), kLayoutPaths); }

namespace internal {

std::string PageComponentText(std::string text) {
  return std::string(kPageComponentNote) + ReplaceEach(std::move(text), kPageComponentWording);
}

}  // namespace internal
}  // namespace vellora::docs
