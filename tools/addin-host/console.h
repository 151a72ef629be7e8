// What the operating system does differently for a console program: how
// the command line arrives and how UTF-8 output is shown.
#pragma once

#include <string>
#include <vector>

namespace corvane::tools::addin_host {

// The command-line words after the program name, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 text the tool writes.
void PrepareConsole();

}  // namespace corvane::tools::addin_host
