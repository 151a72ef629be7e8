// The UTF-8 console of addin-host: how the command line arrives as UTF-8
// and how UTF-8 output is shown, which differ between operating systems.
#pragma once

#include <string>
#include <vector>

namespace corvane::tools::addin_host {

// The command-line words after the program name, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 text the tool writes.
void PrepareConsole();

}  // namespace corvane::tools::addin_host
