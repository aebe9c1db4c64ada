// Starts the real UI toolkit around the program's run.
#pragma once
#include <functional>

namespace platform {

// Brings the toolkit up, installs its UI backend, runs `body` and returns
// its status. When no display can be opened it prints one line naming the
// problem and returns 1 without running `body`.
int RunWithToolkit(int argc, char** argv, const std::function<int()>& body);

}  // namespace platform
