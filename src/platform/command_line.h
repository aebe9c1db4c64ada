// Command-line texts in the form the program's stored commands and the
// programs it starts use: arguments split by blanks, double quotes grouping,
// backslashes escaping a quote only when they stand right before one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits the argument part of a command line (everything after the program
// name) into arguments:
//   - blanks and tabs outside quotes separate arguments;
//   - a double quote starts or ends a quoted run; inside a quoted run two
//     double quotes give one literal quote;
//   - 2n backslashes before a quote give n backslashes (the quote then
//     quotes), 2n+1 give n backslashes and a literal quote;
//   - backslashes anywhere else are literal.
// "" gives an empty argument.
std::vector<std::string> SplitArguments(std::string_view text);

// Splits a whole command line: the program name (up to the first blank
// outside quotes; quotes are dropped, backslashes are plain characters)
// followed by SplitArguments of the rest.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace platform
