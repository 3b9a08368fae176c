#pragma once

#include <string>
#include <vector>

namespace tavo::platform {

// Runs a program (a path, or a name on PATH) with its arguments, standard input from
// /dev/null, and waits for its end. The exit code (128 + signal when killed), -1 when it
// could not be started; output, when given, receives what it wrote to standard output, and
// errors what it wrote to standard error (else that stays the caller's).
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output = nullptr, std::string* errors = nullptr);

}  // namespace tavo::platform
