// rxdesigner serve: the designer stand-in as a local page.
//
//   rxdesigner serve [--port=N] [--folder=DIR] PACKAGE
//
// Installs the package, then serves the page (palette, form, object
// inspector, form text, live search) on 127.0.0.1 only, at the address it
// prints with a random token.  Every request must carry the token (the
// first page load as ?token=, then a cookie and the X-Designer-Token header
// the page sends; requests that change anything need the header), and must
// name 127.0.0.1:PORT or localhost:PORT as its Host and, when it has one,
// http://127.0.0.1:PORT or http://localhost:PORT as its Origin; anything
// else is answered 403.  Forms and searched files are read from and saved
// to DIR only (ServeFolder.h).  SIGINT or SIGTERM stops the server cleanly.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rxdesigner {

/// What `rxdesigner serve` is asked to do.
struct ServeOptions {
  std::string package;       ///< the package module to install
  int port = 0;              ///< the port on 127.0.0.1; 0: any free port
  std::string folder = ".";  ///< the folder of forms and searched files
  bool help = false;         ///< -h or --help: print ServeHelp() only
  bool version = false;      ///< --version: print the version only
};

/// The options of `rxdesigner serve` from the words after "serve", read by
/// the tools' shared option parser.  Reading stops at -h/--help or
/// --version (the options then hold that request alone).  Throws
/// tools::UsageError for a word it cannot accept or a missing PACKAGE.
ServeOptions ParseServeOptions(std::span<const char* const> args);

/// The help text of `rxdesigner serve`.
std::string_view ServeHelp();

/// Installs the package and serves the page until SIGINT or SIGTERM;
/// returns the exit status (0 after a clean stop, 2 after an error, which
/// it reports on standard error as "rxdesigner serve: MESSAGE").
int Serve(const ServeOptions& options);

}  // namespace rxdesigner
