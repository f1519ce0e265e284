// The organisation-data shortcuts: fiscal years, areas, currencies, API registrars, objects and
// fields read by one GET each (the answer printed two-space-indented on `call.out`), the field-id
// audit and repair, and the dashboard writes filed as plans. Every handler throws vellora::Error:
// its usage message before any request, the client's, reading and request errors unchanged.
#pragma once

#include "shortcuts/dispatch.h"
#include "shortcuts/plan.h"

namespace vellora::shortcuts {

// The client is made first (a configuration error wins over a usage error), then the arguments
// are judged. The verb is trimmed, except for API registrars and objects, which compare and
// print it as typed.
void HandleFiscalYearReadShortcut(const ShortcutCall& call);
void HandleAreaReadShortcut(const ShortcutCall& call);
void HandleCurrencyReadShortcut(const ShortcutCall& call);
void HandleApiRegistrarReadShortcut(const ShortcutCall& call);
void HandleObjectReadShortcut(const ShortcutCall& call);

// Fields of one object (every read verb alike) and the field-id audit: the arguments are judged
// before the client is made.
void HandleFieldsReadShortcut(const ShortcutCall& call);
void HandleFieldIdAuditShortcut(const ShortcutCall& call);

// The "repair-id" plan of the fields domain: a JSON first argument is the spec (the rest
// ignored); otherwise oldFieldId, newFieldId ("auto" when blank or missing), objectId and
// expectedApiName from up to four positional arguments, the last two only when not blank.
// Throws the usage text for none, more than four or a blank first argument.
Plan FieldIdRepairShortcutSpec(const SpecInput& input);

// A dashboard write: the verb (trimmed) picks the operation from the dashboard table, the
// generic body spec gives the spec, and the plan is filed on the domain "dashboards". Throws
// "unsupported dashboard shortcut action: <verb>" for another verb, before anything is read.
void HandleDashboardWriteShortcut(const ShortcutCall& call);

}  // namespace vellora::shortcuts
