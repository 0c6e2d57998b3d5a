// rxdesigner serve: the designer stand-in as a local page.
//
//   rxdesigner serve PACKAGE [--port N] [--folder DIR]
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
#include <string_view>

namespace rxdesigner {

/// Runs `rxdesigner serve` with the arguments after "serve"; returns the
/// exit status (0 after a clean stop, 2 after an error).
int Serve(std::span<const std::string_view> args);

}  // namespace rxdesigner
