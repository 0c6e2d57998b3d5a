// The texts of --help and --version.
#pragma once

#include <string>

namespace rxsearch {

/// The text of --help: usage, options, the pattern language, examples and
/// exit statuses.
std::string HelpText();

/// The text of --version: the tool's version and the component's.
std::string VersionText();

}  // namespace rxsearch
