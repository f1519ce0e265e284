// The dataIndex actions: list, check and create the database indexes of a business object,
// analyse it for optimisation, follow index jobs, and the two-step reviewed index deletion.
#pragma once

#include <span>

#include "data/commands_internal.h"

namespace vellora::data {

// The action table of dataIndex. Each action checks its arguments (throwing its usage text), then
// ensures the access token, then sends one request (and, with --wait, polls the job until it
// reaches a terminal status) and prints the answer on `ctx.out`. A job that ends FAILED is
// printed and is no error.
std::span<const ActionRow> DataIndexActions();

}  // namespace vellora::data
