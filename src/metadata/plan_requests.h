// The request bodies of the plan, validate, normalize, mutate and draft-create verbs, the checks
// made on them before they are sent, and the meridane limits on metadata writes.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/connection.h"

namespace vellora::metadata {

// For plan, validate and normalize. One argument: that object is the whole request, sent as given.
// Two or more: {context, domain (normalised), mode, operation, spec} from the domain word, the
// spec and the operation (the third argument when not blank, else "upsert"). Throws the usage
// "vellora <verb> <target> <domain> <encodedSpecJson> [operation]", the high-code refusal (for the
// domain word before anything is decoded) or the decoding error labelled "vellora <verb> <target>".
// "@file" arguments are read relative to `cwd`.
nlohmann::json PlanRequest(std::string_view target, std::string_view verb,
                           const std::vector<std::string>& args, const std::string& cwd);

// For mutate. One argument: the whole request. Three or more: {context, domain (normalised),
// mutation, patch}. Throws "vellora mutate <target> <domain> <mutation> <encodedPatchOrSpecJson>"
// for two, the high-code refusal, or the decoding error labelled "vellora mutate <target>".
nlohmann::json MutationRequest(std::string_view target, const std::vector<std::string>& args,
                               const std::string& cwd);

// For draft-create. One argument: the whole request. Three or more: {context, domain (normalised),
// draft, operation}. Throws "vellora draft-create vador <domain> <operation> <encodedDraftJson>",
// the high-code refusal, or the decoding error labelled "vellora draft-create vador".
nlohmann::json DraftCreateRequest(const std::vector<std::string>& args, const std::string& cwd);

// For a fields request: every formula field (type "Z") must name a supported result type and must
// not carry executeExpression. Throws "formula_result_type_unsupported: ..." or
// "formula_execute_expression_internal: ..." for the first field that fails; other requests pass.
void ValidateFormulaFieldPlan(const nlohmann::json& request);

// The first of `texts` that is not blank, trimmed; "" when none.
std::string FormulaFirstNonBlank(const std::vector<std::string>& texts);

// For every plan and mutation, before anything is sent: when the request's operation (its
// "operation", else "mode", else "mutation") deletes, removes, purges, disables or deactivates, its
// "spec" (or "patch") must select its record (jsonx::SelectsRecord: the members that name it are
// there and none is blank, whatever the domain); a request with neither must name the record in
// its own members (jsonx::NamesRecord). Throws "<label>: a <operation> request must name its
// record (give a non-blank \"<member>\")", the member being the blank one, else "id".
void RejectDestructiveWithoutRecord(const nlohmann::json& request, std::string_view label);

// For plan and mutate, before the connection is built: in a meridane project, refuses a write to
// a domain that the main application cannot persist yet. The project is the first argument when
// it names one (then skipped), else `cwd`; the domain is the next argument, or the `domain` of the
// object it holds when it is a document in any form (IsDocumentArg: "@file", JSON text or
// percent-encoded), decoded under "meridane <verb> preflight".
void RejectMeridaneRestrictedBeforeClient(std::string_view verb, const std::vector<std::string>& args,
                                          const std::string& cwd);

// Throws "meridane <domain> writes are pending a verified main-app persistence projection" when
// `word` normalises to "reports" or "dashboards".
void RejectMeridaneRestrictedDomain(std::string_view word);

// In a meridane project, reads the plan (`plan_id` trimmed) and refuses it when its domain is
// restricted. Throws "cannot verify meridane plan domain before apply: <cause>" when the plan
// cannot be read.
void EnsureMeridanePlanAllowed(Client& c, std::string_view plan_id);

}  // namespace vellora::metadata
