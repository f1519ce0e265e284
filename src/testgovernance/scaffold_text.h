// The fixed texts of the test-governance scaffold.
#pragma once

#include <string_view>

namespace vellora::testgovernance::scaffoldtext {

// The text starts right after the opening parenthesis because front matter must begin on the first
// line of the file. The link is relative and relies on ScaffoldFiles placing
// 10-test-governance-standard.md in the same folder; renaming that file means changing both.
inline constexpr std::string_view kStandardIndex = R"(---
kind: project-standard-index
title: Project Standards
status: active
---

# Project Standards

| Standard ID | Standard | Status | Owner role | Read trigger |
|---|---|---|---|---|
| STD-TEST-001 | [Advisory Test Governance](10-test-governance-standard.md) | draft | qa-agent | Before changing project-wide testing rules or approving a release test scope |
)";

// Written out verbatim, not through fmt, so braces need no doubling. The five scope names are
// typed by hand and must be kept in step with kScopes in rules.cpp. The draft status matches the
// row in kStandardIndex.
inline constexpr std::string_view kStandard = R"(---
kind: project-standard
standard_id: STD-TEST-001
title: Advisory End-to-End Test Governance
status: draft
version: 1.0
owner_role: qa-agent
effective_date: pending-human-review
review_trigger: Project phase, risk appetite, release process, or test tooling changes
---

# Advisory End-to-End Test Governance

## Principle

The system detects changes and recommends a test scope. A human confirms one of the five scopes (skip, smoke, feature-closure, affected-chain, full-core) before testing starts. Recommendations are advisory: they never block development, and they replace neither UAT nor the release decision.

## Truthful states

- `verified`: the confirmed scope was executed and passed.
- `partially_verified`: only part of the confirmed scope was executed and passed.
- `unverified`: there is no current test evidence.
- `risk_accepted`: a human chose skip or accepted a reduced scope.
- `pending_uat`: technical checks passed while business acceptance by the target role is pending.

## Activation

This standard stays a draft until it has been reviewed. On activation, update the standard index and add a read gate to AGENTS.md that names STD-TEST-001 and this stable path. Project-specific scenarios, roles, data, decisions and evidence stay outside this standard.
)";

// Every status starts as pending, and the text takes no project values.
inline constexpr std::string_view kCutoverIndex = R"(# Testing And Cutover Index

This is the stable project entry for test design and cutover preparation. It links the current scenario, permission, impact, data, environment, traceability, decision, run, defect, UAT and release evidence, and copies no full execution logs.

## Current status

- Phase: pending
- Target release: pending
- Latest decision: pending
- Latest run: pending
- Business UAT: pending
- Open risks: pending
)";

// The evidence/testing location named here corresponds to the decisions and runs folders that
// ScaffoldDirs lists.
inline constexpr std::string_view kAssetReadme = R"(# Test Assets

Only reusable machine assets belong here: schemas, impact catalogs, scenario definitions, suites, generated or approved sanitised fixtures, reusable assertions and automation runners.

Customer credentials, reusable secrets, raw customer data, one-off run logs, screenshots, decisions and release evidence must not be stored here. Decisions and immutable run evidence belong under evidence/testing.
)";

// A format string for Render: the first placeholder takes the title, the second the description. A
// literal brace would have to be doubled. It ends right after the table's separator row, so new
// rows can be appended directly.
inline constexpr std::string_view kMatrix =
    "# {}\n\n{}\n\n| ID | Scope | Owner role | Status | Source or evidence |\n|---|---|---|---|---|\n";
// Takes the same two placeholders in the same order. The adjacent literals are joined, so the
// space after "rollback" is needed to keep the heading's words apart.
inline constexpr std::string_view kRunbook =
    "# {}\n\n{}\n\n## Preconditions\n\n- Pending\n\n## Steps\n\n1. Pending\n\n## Stop or rollback "
    "conditions\n\n- Pending\n";
// Also Render's fallback template, with the same two placeholders; the space ending the first
// literal separates the digest label from its value.
inline constexpr std::string_view kEvidence =
    "# {}\n\n{}\n\n## Candidate identity\n\n- Source revision: pending\n- Package or image digest: "
    "pending\n- Environment fingerprint: pending\n\n## Evidence references\n\n- Pending\n";

}  // namespace vellora::testgovernance::scaffoldtext
