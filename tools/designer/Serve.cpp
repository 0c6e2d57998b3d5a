// rxdesigner serve: option parsing (the tools' shared parser), the request guard (Host, Origin,
// token), the JSON routes over a FormSession, and a signal thread that stops
// the server on SIGINT or SIGTERM.
#include "Serve.h"

#include <httplib.h>
#include <pthread.h>
#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "FormSession.h"
#include "OptionParser.h"
#include "ServeAssets.h"
#include "ServeFolder.h"
#include "classlib/Forms.h"
#include "classlib/Graphics.h"
#include "classlib/Packages.h"
#include "classlib/Registry.h"

namespace rxdesigner {

namespace {

using nlohmann::json;

// The options and defaults named here are also set in kOptions below and in ServeOptions, so a
// change to one needs the others.
constexpr std::string_view kServeHelp = R"(Usage: rxdesigner serve [OPTIONS] PACKAGE

Installs the package module PACKAGE and serves the designer page on
127.0.0.1: the palette, a form, the object inspector, the form as text and a
live search.  The address printed carries a random token that every request
must bring.  Forms are loaded from and saved to DIR only (default: the
current folder), and only DIR's files can be searched.  Ctrl-C stops it.

Options:
      --port=N        the port, 0 to 65535 (default 0: any free port)
      --folder=DIR    the folder of forms and texts (default: .)
  -h, --help          show this help and exit
      --version       show the version and exit
  --                  end of options (for a PACKAGE that starts with -)

Options take their argument after "=" or as the next word, and may be
shortened to any unambiguous prefix (--fo for --folder).
)";

// The page's script has to send exactly this header name, as Check accepts nothing else for
// requests other than GET.
constexpr std::string_view kTokenHeader = "X-Designer-Token";
constexpr std::string_view kTokenCookie = "designer_token";

// A request whose body is not what the route takes.
class EBadRequest : public classlib::Exception {
 public:
  using Exception::Exception;
};

// 128 random bits from the system's random source, as 32 hex digits.
std::string MakeToken() {
  // Opening the source can throw; Serve then reports the error and ends before any port is bound.
  std::random_device random("/dev/urandom");
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the terminator. The zero padding of %08x keeps the token at 32 characters
    // even when a part is small: 0x2a becomes "0000002a".
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

// Compares in time that does not depend on where the texts differ.
bool SameSecret(std::string_view a, std::string_view b) {
  // This early return shows only the length, which is the same for every token. It also rejects
  // the empty text that a missing header, parameter or cookie gives.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits pile up in `diff` and the loop runs to the end, so one wrong character costs as
  // much time as thirty-two.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The value of cookie `name` in a Cookie header, or "".
std::string CookieValue(const std::string& header, std::string_view name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    // The last cookie has no ';' after it, so its end is the header's size.
    const std::size_t end = std::min(header.find(';', pos), header.size());
    std::string_view item = std::string_view(header).substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // The '=' must follow the name directly, so "designer_token2=x" is no match for
    // "designer_token". In "a=1; designer_token=ab" the second item, its leading space removed,
    // gives "ab".
    if (item.starts_with(name) && item.size() > name.size() && item[name.size()] == '=')
      return std::string(item.substr(name.size() + 1));
    pos = end + 1;
  }
  return "";
}

void SendJson(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  // The `replace` handler turns bytes that are not valid UTF-8 into the replacement character. By
  // default dump would throw on them, and package texts or error messages may hold such bytes.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message,
               json extra = json::object()) {
  // Set last, so "error" holds the message even if `extra` brought a key of that name.
  extra["error"] = message;
  SendJson(res, extra, status);
}

// Runs `handler`, answering its exceptions with their status and message.
void Guarded(httplib::Response& res, const std::function<void()>& handler) {
  // The order of the handlers matters. EBadRequest is a classlib::Exception, so the general
  // handler must stay below it, or a malformed request would be answered 422 instead of 400. New
  // specific types belong above the general one too.
  try {
    handler();
  } catch (const json::exception& e) {
    // Covers a body that does not parse, a field of the wrong type in Text and a key that `at`
    // does not find.
    SendError(res, 400, std::string("bad request: ") + e.what());
  } catch (const EBadRequest& e) {
    SendError(res, 400, e.Message());
  } catch (const EPathRefused& e) {
    SendError(res, 403, e.Message());
  } catch (const ENotFound& e) {
    SendError(res, 404, e.Message());
  } catch (const EBusy& e) {
    SendError(res, 409, e.Message());
  } catch (const EPropertyError& e) {
    SendError(res, 422, e.Message(), {{"path", e.Path()}});
  } catch (const classlib::EFormError& e) {
    SendError(res, 422, e.Message(), {{"line", e.Line()}});
  } catch (const classlib::Exception& e) {
    SendError(res, 422, e.Message());
  } catch (const std::exception& e) {
    SendError(res, 500, e.what());
  }
}

json Body(const httplib::Request& req) {
  // An empty body does not parse either, so routes that ignore their body still need at least "{}"
  // from the client.
  json body = json::parse(req.body);
  if (!body.is_object()) throw EBadRequest("the body must be a JSON object");
  return body;
}

std::string Text(const json& body, const char* key) {
  const auto it = body.find(key);
  // A missing or null field reads as "", leaving it to the session to accept or refuse. A number
  // or another type makes get throw, which Guarded answers with 400.
  return it == body.end() || it->is_null() ? std::string() : it->get<std::string>();
}

// The palette: every page with its classes, and whether the package has a bitmap for each.
json Palette(const classlib::TPackage& package) {
  json pages = json::array();
  // Pages and classes come from the global registry, not from `package`, so classes registered by
  // others are listed too, with "bitmap" false.
  for (const std::string& page : classlib::PalettePages()) {
    json components = json::array();
    for (const classlib::TClassInfo* info : classlib::PaletteClasses(page)) {
      const classlib::TPaletteEntry* entry = classlib::FindPaletteEntry(info->Name);
      // The null test must come first, as a class may have no palette entry. Modules are compared
      // by address, so `package` must be the very object that was installed.
      const bool bitmap = entry != nullptr && entry->Module == &package &&
                          package.FindResource(classlib::TResourceType::rtBitmap, info->Name);
      components.push_back({{"class", std::string(info->Name)}, {"bitmap", bitmap}});
    }
    pages.push_back({{"page", page}, {"components", components}});
  }
  return {
      {"package", package.FileName()}, {"description", package.Description()}, {"pages", pages}};
}

// The palette bitmap of `class_name` as a BMP file, made from the module's own resource.
std::vector<std::uint8_t> PaletteBmp(const classlib::TPackage& package,
                                     std::string_view class_name) {
  const classlib::TPaletteEntry* entry = classlib::FindPaletteEntry(class_name);
  if (entry == nullptr || entry->Module != &package)
    throw ENotFound("the palette has no component '%s' of this package", {class_name});
  // The lookup uses the registered class name, while the error messages repeat the name as
  // requested.
  const auto dib = package.FindResource(classlib::TResourceType::rtBitmap, entry->Class->Name);
  if (!dib) throw ENotFound("the package has no palette bitmap for %s", {class_name});
  return classlib::TBitmap::FromDib(*dib).ToBmpFile();
}

// Bind must come first and only once, since it registers the routes; Listen then blocks until
// another thread calls Stop. Each request passes Check, then its route, which mostly hands over to
// the session. The package and folder are held by reference and must outlive the server. httplib
// runs handlers on several threads and no lock is taken here, so the session has to cope with
// concurrent calls.
class Server {
 public:
  Server(const classlib::TPackage& package, const ServeFolder& folder, std::string token)
      : package_(package), folder_(folder), session_(folder), token_(std::move(token)) {}

  // Binds 127.0.0.1:port (0: any free port) and returns the port bound.
  int Bind(int port) {
    Routes();
    // The two calls report differently: one returns the port or a negative number, the other a
    // bool. Both are brought to a port or -1, so asking for 8080 gives 8080 or -1.
    const int bound = port == 0 ? http_.bind_to_any_port("127.0.0.1")
                                : (http_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0)
      throw classlib::Exception("cannot listen on 127.0.0.1:%d: %s", {port, std::strerror(errno)});
    // Check compares Host and Origin with this port, so it must be the one really bound, not the 0
    // that asked for any, and be set before Listen.
    port_ = bound;
    return bound;
  }
  // Serves until Stop.
  void Listen() { http_.listen_after_bind(); }
  const std::string& Token() const { return token_; }
  // Runs on the signal thread while Listen blocks the main one; http_.stop() makes Listen return.
  void Stop() {
    session_.StopSearch();
    http_.stop();
  }

 private:
  // Refuses requests with a foreign Host or Origin, or without the token.
  httplib::Server::HandlerResponse Check(const httplib::Request& req, httplib::Response& res) {
    const std::string port = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
      SendError(res, 403, "refused: foreign Host");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Browsers leave Origin out of many plain GET requests, so its absence is accepted; a present
    // one must match exactly, and "null" is refused.
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
        SendError(res, 403, "refused: foreign Origin");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // Each place is compared by itself, and one match is enough for GET. Methods are matched by
    // name, so HEAD needs the header like POST does.
    const bool by_header = SameSecret(req.get_header_value(std::string(kTokenHeader)), token_);
    const bool by_query = SameSecret(req.get_param_value("token"), token_);
    const bool by_cookie =
        SameSecret(CookieValue(req.get_header_value("Cookie"), kTokenCookie), token_);
    // Reading needs the token in any form; changing anything needs the header,
    // which only the page's own script sends.
    const bool ok = req.method == "GET" ? (by_header || by_query || by_cookie) : by_header;
    if (!ok) {
      SendError(res, 403, "refused: the request carries no valid token");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The start page contains the token and its first address carries it, so responses are kept
    // out of caches and the address out of Referer headers. These are set before the route runs
    // and stay on its response.
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    // Unhandled lets httplib go on to the routes, whereas Handled ends the request with the
    // response as it stands.
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void Routes() {
    // 16 << 20 is 16,777,216 bytes; httplib itself turns down larger bodies.
    http_.set_payload_max_length(std::size_t{16} << 20);  // typed texts and forms stay small
    // Runs ahead of routing for every request, so a new route is covered without a check of its
    // own.
    http_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return Check(req, res); });
    // The handlers keep a reference to `asset`, so the elements of WebAssets() must live as long
    // as the server.
    for (const WebAsset& asset : WebAssets()) {
      const bool index = asset.Path == "/index.html";
      // The index page is served at "/" only; its own path gets no route.
      http_.Get(index ? "/" : std::string(asset.Path),
                [this, &asset, index](const httplib::Request& req, httplib::Response& res) {
                  std::string body(asset.Body);
                  if (index) {
                    const std::string mark = "{{TOKEN}}";
                    // Puts the token into the page, from where its script can send it as the
                    // header. Only the first mark is replaced, in a copy, so the asset itself
                    // keeps the mark for the next request.
                    if (const auto at = body.find(mark); at != std::string::npos)
                      body.replace(at, mark.size(), token_);
                    // With 'self' as the default source, inline scripts and styles do not run; the
                    // page must load them as files from this server.
                    res.set_header("Content-Security-Policy",
                                   "default-src 'self'; img-src 'self'; object-src 'none'; "
                                   "base-uri 'none'; frame-ancestors 'none'");
                    // The scripts and images a page loads cannot carry the header, so from the
                    // first load on the cookie vouches for them. HttpOnly hides it from scripts,
                    // and SameSite=Strict keeps it off requests that come from other sites.
                    if (req.has_param("token"))
                      res.set_header("Set-Cookie", std::string(kTokenCookie) + "=" + token_ +
                                                       "; Path=/; HttpOnly; SameSite=Strict");
                  }
                  res.set_content(body, std::string(asset.ContentType).c_str());
                });
    }
    http_.Get("/api/palette", [this](const httplib::Request&, httplib::Response& res) {
      Guarded(res, [&] { SendJson(res, Palette(package_)); });
    });
    // The pattern admits letters, digits and underscores only, and matches[1] is the part in
    // parentheses, the class name.
    http_.Get(R"(/api/bitmap/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      Guarded(res, [&] {
        const std::vector<std::uint8_t> bmp = PaletteBmp(package_, req.matches[1].str());
        res.set_content(std::string(bmp.begin(), bmp.end()), "image/bmp");
      });
    });
    http_.Get("/api/form", [this](const httplib::Request&, httplib::Response& res) {
      Guarded(res, [&] { SendJson(res, session_.Form()); });
    });
    Post("/api/components", [this](const json& body) {
      return json{{"name", session_.AddComponent(Text(body, "class"))}};
    });
    Post("/api/components/delete", [this](const json& body) {
      session_.DeleteComponent(Text(body, "name"));
      return json{{"ok", true}};
    });
    http_.Get("/api/inspect", [this](const httplib::Request& req, httplib::Response& res) {
      Guarded(res, [&] { SendJson(res, session_.Inspect(req.get_param_value("component"))); });
    });
    Post("/api/property", [this](const json& body) {
      const std::string component = Text(body, "component");
      // `at` throws when "value" is missing, unlike Text, because a forgotten value must not pass
      // for an empty one. The value goes on as JSON, with its type, and the reply is the component
      // inspected afresh.
      session_.SetProperty(component, Text(body, "path"), body.at("value"));
      return session_.Inspect(component);
    });
    http_.Get("/api/form/text", [this](const httplib::Request&, httplib::Response& res) {
      Guarded(res, [&] { SendJson(res, {{"text", session_.FormText()}}); });
    });
    http_.Get("/api/files", [this](const httplib::Request&, httplib::Response& res) {
      Guarded(res, [&] {
        SendJson(res, {{"folder", folder_.Path().string()}, {"files", folder_.List()}});
      });
    });
    Post("/api/form/save", [this](const json& body) {
      session_.SaveForm(Text(body, "file"));
      return json{{"ok", true}};
    });
    Post("/api/form/load", [this](const json& body) {
      // If loading throws, Guarded answers with the error and the line below is not reached.
      session_.LoadForm(Text(body, "file"));
      return session_.Form();
    });
    Post("/api/form/new", [this](const json&) {
      session_.NewForm();
      return session_.Form();
    });
    Post("/api/search", [this](const json& body) {
      // The reply holds the status just after the start; the page reads later states with GET on
      // the same path.
      session_.StartSearch(Text(body, "component"), Text(body, "text"), Text(body, "file"));
      return session_.SearchStatus();
    });
    http_.Get("/api/search", [this](const httplib::Request&, httplib::Response& res) {
      Guarded(res, [&] { SendJson(res, session_.SearchStatus()); });
    });
    Post("/api/search/stop", [this](const json&) {
      session_.StopSearch();
      return session_.SearchStatus();
    });
  }

  // Wraps a function from JSON to JSON as a route. Body, the handler and SendJson all run inside
  // Guarded, so a handler may simply throw, and the response is filled only once its result is
  // complete.
  void Post(const std::string& path, std::function<json(const json&)> handler) {
    http_.Post(path,
               [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
                 Guarded(res, [&] { SendJson(res, handler(Body(req))); });
               });
  }

  const classlib::TPackage& package_;
  const ServeFolder& folder_;
  FormSession session_;
  std::string token_;
  // Declared after the session and token its handlers use, so it is destroyed before them.
  httplib::Server http_;
  int port_ = 0;
};

}  // namespace

ServeOptions ParseServeOptions(std::span<const char* const> args) {
  enum Id : int { kPort, kFolder, kHelp, kVersion };
  // '\0' marks an option without a short form, and the bool tells whether it takes an argument.
  static constexpr tools::OptionSpec kOptions[] = {
      {'\0', "port", true, kPort},
      {'\0', "folder", true, kFolder},
      {'h', "help", false, kHelp},
      {'\0', "version", false, kVersion},
  };
  tools::OptionParser parser(kOptions, args, "rxdesigner serve");
  ServeOptions o;
  tools::SingleOperand package("PACKAGE");
  tools::ParsedItem item;
  while (parser.Next(item)) {
    // An item without an option is an operand, here the PACKAGE.
    if (item.option == nullptr) {
      package.Take(item.value);
      continue;
    }
    switch (item.option->id) {
      case kPort:
        o.port = tools::WholeNumber(item, 0, 65535);
        break;
      case kFolder:
        // "--folder=" arrives here with an empty value and is refused at once, so it does not pass
        // for the default ".".
        if (item.value.empty())
          throw tools::UsageError("option '" + item.spelled + "' needs a folder, not ''");
        o.folder = item.value;
        break;
      case kHelp:
      case kVersion:
        // Starting afresh drops what was read before: "--port=80 --help" returns port 0 with only
        // `help` set. As this returns at once, no PACKAGE is needed.
        o = ServeOptions{};
        (item.option->id == kHelp ? o.help : o.version) = true;
        return o;
      default:
        break;
    }
  }
  // Asked for only after all words are read, since options may follow the operand.
  o.package = package.Get();
  return o;
}

std::string_view ServeHelp() { return kServeHelp; }

int Serve(const ServeOptions& o) {
  try {
    // SIGINT and SIGTERM are taken by a thread of their own (sigwait), so
    // they are blocked before any other thread starts.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // New threads inherit the mask, so this must come before any is started, httplib's included. A
    // thread left unblocked could take the signal, whose default action ends the process without a
    // clean stop.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const ServeFolder folder(o.folder);
    // Folder and package are declared before the server, so they are destroyed after it, as its
    // references require.
    const auto package = classlib::TPackage::Load(o.package);
    package->Install();

    Server server(*package, folder, MakeToken());
    const int port = server.Bind(o.port);
    std::atomic<bool> done = false;
    std::thread signals([&] {
      // 200,000,000 ns is 0.2 s. The wait is cut short so that the thread also notices `done` when
      // no signal comes; on a timeout sigtimedwait returns -1 and the loop goes round.
      const timespec wait{0, 200'000'000};
      while (!done) {
        if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) {
          server.Stop();
          return;
        }
      }
    });
    // Ends the signal thread on every way out, exceptions included; destroying a std::thread that
    // is still joinable would terminate the program. Being declared last, it runs first, while
    // `server` and `done` still exist. The join may take up to 0.2 s.
    struct Joiner {
      std::atomic<bool>& done;
      std::thread& thread;
      ~Joiner() {
        done = true;
        thread.join();
      }
    } joiner{done, signals};
    // Printed after Bind, as only then is the port known when 0 was asked for. std::endl flushes,
    // so a program reading through a pipe gets the address before Listen blocks.
    std::cout << "rxdesigner: serving " << folder.Path().string() << " at http://127.0.0.1:" << port
              << "/?token=" << server.Token() << std::endl;
    server.Listen();
    std::cout << "rxdesigner: stopped" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "rxdesigner serve: " << e.what() << "\n";
  }
  return 2;
}

}  // namespace rxdesigner
