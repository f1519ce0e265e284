#include "highcode/meridane/page_templates.h"

namespace vellora::highcode {

// The guides avoid the tokens the source checks refuse, so a fresh scaffold publishes as it is.
std::string VisualPageTemplate() {
  // The vl:page declaration has to stay ahead of the guide, because ValidateMeridaneVisualPage
  // looks for it before the first self-closing tag end. The guide names tags without angle
  // brackets, since the checks search comments too.
  return R"(<vl:page type="normal" title="TODO 页面标题" style="standard" showSidebar="false" showHeader="false" />
<!--
Meridane VisualPage authoring guide:
1. userInfo is supplied by the main application; prefer the platform VLService and VLObject APIs over direct SQL.
2. Write the page in the platform's vl tag language; raw JSP scriptlets and jsp namespace tags are rejected on publish.
3. Keep vl declarations and Java blocks small; never call System.exit and never write unbounded for or while loops.
4. Do not read or update password, profile, role, licence or enabled-state columns.
5. Do not use SELECT * or a direct DELETE.
6. Reference static resources through staticResource.action, and use only existing component API names in component tags.
7. This file is compiled by the main application's page template engine; it is not a Solvane canvas page.
-->
<div class="vl-visual-page">
  <h1>TODO 页面标题</h1>
  <p>TODO: 使用 VLService/VLObject 实现业务内容</p>
</div>
)";
}

std::string CustomComponentTemplate() {
  // The vl:component tags must stay outermost. The line feed after the closing one does no harm,
  // because ValidateMeridaneComponent strips white space before comparing both ends.
  return R"(<vl:component>
<!--
Meridane customComponent guide:
1. The main application provides UserInfo userInfo.
2. vl blocks hold Java statements, vl! blocks hold declarations and vl:outprint outputs an expression; escape untrusted values explicitly.
3. Use vl:forward and vl:param only for a server-side forward.
4. Platform capabilities: VLService, VLObject, SendEmail, Util.* and Math.*.
5. Raw JSP scriptlets, JSP namespace tags and nested component references are forbidden.
6. Keep HTML tags balanced; detailEmbed content must namespace its JavaScript functions and DOM ids.
-->
<div class="vl-meridane-component">TODO: 组件内容</div>
</vl:component>
)";
}

}  // namespace vellora::highcode
