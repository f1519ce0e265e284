// The low-code shortcut reads: each adapter turns a read verb and its arguments into one
// MetadataService request and prints the answer two-space-indented as received on `call.out`
// (the chat shortcut also files its three writes as plans). Every adapter throws vellora::Error:
// its usage message before any request, and the client's and the request's errors unchanged.
// Unless said otherwise the client is made from the project path first, so a configuration error
// wins over a usage error; arguments are trimmed before use.
#pragma once

#include <string>
#include <string_view>

#include "shortcuts/dispatch.h"

namespace vellora::shortcuts {

// Field-level reads: formula-field candidates (verb candidates on the fields words), field
// dependencies, field tracking, lookup filters, search layouts and detail-page reports.
void HandleFormulaFieldCandidatesShortcut(const ShortcutCall& call);
void HandleFieldDependencyReadShortcut(const ShortcutCall& call);
void HandleFieldTrackingReadShortcut(const ShortcutCall& call);
void HandleLookupFilterReadShortcut(const ShortcutCall& call);
void HandleSearchLayoutReadShortcut(const ShortcutCall& call);
void HandleDetailPageReportReadShortcut(const ShortcutCall& call);

// The chat module: settings and feed tracking. The resource word (consumed first for the words
// vlchat and vlChat) is checked before the client is made; update and clear file plans of the
// domain "vlchat".
void HandleVlchatShortcut(const ShortcutCall& call);

// The nine resources read by one list-or-item query, object views (POSTed queries) and dashboards.
void HandleDirectQueryReadShortcut(const ShortcutCall& call);
void HandleObjectViewReadShortcut(const ShortcutCall& call);
void HandleDashboardReadShortcut(const ShortcutCall& call);

// Schema reads: validation rules, global select lists (arguments checked before the client is
// made), record types and page layouts with their kind reads.
void HandleValidationRuleReadShortcut(const ShortcutCall& call);
void HandleGlobalSelectReadShortcut(const ShortcutCall& call);
void HandleRecordTypeReadShortcut(const ShortcutCall& call);
void HandlePageLayoutReadShortcut(const ShortcutCall& call);

// `arg` trimmed and decoded as a query component ("+" is a blank, %XX a byte); `arg` trimmed
// only when it holds a malformed escape (a lone "%").
std::string DecodeShortcutFilter(std::string_view arg);

}  // namespace vellora::shortcuts
