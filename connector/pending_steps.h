// Steps of the pass that have no body yet. Each only says so in the debug log; when one is built, it moves to the
// file of its subject.
#pragma once

#include <string>

namespace runtime {
class Context;
}  // namespace runtime

namespace connector {

void BankingNumberProcess(runtime::Context& ctx, const std::string& location);

}  // namespace connector
