// A shell for tests: records every call and starts nothing.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform {

class RecordingShell : public Shell {
 public:
  struct Call {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    ShowCommand show = ShowCommand::kHide;
    friend bool operator==(const Call&, const Call&) = default;
  };

  std::intptr_t Execute(std::string_view verb, std::string_view file, std::string_view parameters,
                        std::string_view directory, ShowCommand show) override;

  std::vector<Call> calls;
  // The answer to every call; `answer`, when set, decides instead.
  std::intptr_t result = kShellStarted;
  std::function<std::intptr_t(const Call&)> answer;
};

}  // namespace platform
