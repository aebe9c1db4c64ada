/*
 * Records each Execute call's arguments as owned strings, then returns the test's answer
 * function's result for that call, or else the fixed result.
 */
#include "platform/headless/recording_shell.h"

namespace platform {

std::intptr_t RecordingShell::Execute(std::string_view verb, std::string_view file, std::string_view parameters,
                                      std::string_view directory, ShowCommand show) {
  calls.push_back(Call{std::string(verb), std::string(file), std::string(parameters), std::string(directory), show});
  return answer ? answer(calls.back()) : result;
}

}  // namespace platform
