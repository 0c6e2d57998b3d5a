// rxdesigner: a stand-in for a form designer that installs one package.
//
// It loads the package module, installs it (the package's Register fills the
// palette), prints what a person looks for when installing a package, can
// export a component's palette bitmap as BMP or PNG, then uninstalls and
// unloads the package again; `rxdesigner serve` serves it as a page
// (Serve.h).  Options are read by the tools' shared GNU-style parser
// (OptionParser.h), as rxsearch reads its own.  Exit status: 0 done, 2 error.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Escape.h"
#include "Inspector.h"
#include "OptionParser.h"
#include "Png.h"
#include "RegularExpressionVersion.h"
#include "Report.h"
#include "Serve.h"
#include "classlib/Graphics.h"
#include "classlib/Packages.h"
#include "classlib/Registry.h"

namespace {

constexpr std::string_view kHelpText = R"(Usage: rxdesigner [OPTIONS] PACKAGE
  or:  rxdesigner serve [--port=N] [--folder=DIR] PACKAGE

Installs the package module PACKAGE into a designer stand-in and reports on it.
Without a section option every section is shown: [package], [palette],
[version], [resources] and [properties CLASS] for each palette class.
Sections start with a "[name]" line; columns are separated by two or more
spaces.  "rxdesigner serve" installs it and serves the designer page on
127.0.0.1 (see rxdesigner serve --help).

Sections:
      --package          the package: description, flags, requires, contains,
                         units
      --palette          the palette pages with their components and bitmaps
      --version-info     the version resource
      --resources        the resource table and the recorded build options
      --properties       the object-inspector listing of each palette class:
                         property, type, value of a new component, declared
                         default ("-": none), stored
      --describe         print only the description from the module's header,
                         read without loading the module

Palette bitmap export:
      --component=CLASS  the component whose bitmap to export (default: the
                         package's only palette class)
      --bmp=FILE         write the palette bitmap as a BMP file
      --png=FILE         write the palette bitmap as a PNG file
      --scale=N          enlarge the PNG N times, 1 to 64 (default 1)

Other options:
  -h, --help             show this help and exit
      --version          show the version and exit
  --                     end of options (for a PACKAGE that starts with -)

Options take their argument after "=" or as the next word, and may be
shortened to any unambiguous prefix (--pal for --palette).

Texts from the package are shown with control characters and bytes that are
not UTF-8 written as escapes (\e, \x1B, \u{202E}).

Exit status: 0 done, 2 error (bad usage, a file that is no sound package or
cannot be loaded or installed, output that cannot be written).
)";

// The adjacent literals are joined at compile time, so RX_PROJECT_VERSION has to be a string
// literal itself.
constexpr std::string_view kVersionText = "rxdesigner " RX_PROJECT_VERSION "\n";

// An empty `component`, `bmp` or `png` means that the option was not given. NonEmpty keeps that
// reading unambiguous by refusing empty arguments.
struct Options {
  std::string package;
  bool package_section = false;
  bool palette = false;
  bool version_info = false;
  bool resources = false;
  bool properties = false;
  bool describe = false;
  std::string component;
  std::string bmp;
  std::string png;
  int scale = 1;
  bool help = false;     // -h or --help: the help alone
  bool version = false;  // --version: the version alone

  // `describe` is left out because Run deals with it and returns before it asks about sections.
  bool AnySection() const {
    return package_section || palette || version_info || resources || properties;
  }
};

// These ids tie the rows of kOptions to the cases in Parse. A new option needs an id, a row and a
// case; without the case it would be accepted and then ignored by the default branch.
enum Id : int {
  kPackage,
  kPalette,
  kVersionInfo,
  kResources,
  kProperties,
  kDescribe,
  kComponent,
  kBmp,
  kPng,
  kScale,
  kHelp,
  kVersion,
};

// Each row holds the short letter ('\0' for none), the long name, whether an argument follows, and
// the id.
constexpr tools::OptionSpec kOptions[] = {
    {'\0', "package", false, kPackage},
    {'\0', "palette", false, kPalette},
    {'\0', "version-info", false, kVersionInfo},
    {'\0', "resources", false, kResources},
    {'\0', "properties", false, kProperties},
    {'\0', "describe", false, kDescribe},
    {'\0', "component", true, kComponent},
    {'\0', "bmp", true, kBmp},
    {'\0', "png", true, kPng},
    {'\0', "scale", true, kScale},
    {'h', "help", false, kHelp},
    {'\0', "version", false, kVersion},
};

// An option's argument that must not be empty (a file or class name).
std::string NonEmpty(const tools::ParsedItem& item, std::string_view what) {
  // Without this test "--bmp=" would store an empty string, which Run takes as no export at all,
  // and the request would vanish without a message.
  if (item.value.empty())
    throw tools::UsageError("option '" + item.spelled + "' needs " + std::string(what) +
                            ", not ''");
  return std::string(item.value);
}

// The words after the program name.  Reading stops at -h/--help or
// --version, as in rxsearch: the options then hold that request alone.
Options Parse(std::span<const char* const> args) {
  tools::OptionParser parser(kOptions, args, "rxdesigner");
  Options o;
  tools::SingleOperand package("PACKAGE");
  tools::ParsedItem item;
  while (parser.Next(item)) {
    // A null option marks a positional word. The words go to the SingleOperand, which yields the
    // package name once the loop has ended.
    if (item.option == nullptr) {
      package.Take(item.value);
      continue;
    }
    switch (item.option->id) {
      case kPackage:
        o.package_section = true;
        break;
      case kPalette:
        o.palette = true;
        break;
      case kVersionInfo:
        o.version_info = true;
        break;
      case kResources:
        o.resources = true;
        break;
      case kProperties:
        o.properties = true;
        break;
      case kDescribe:
        o.describe = true;
        break;
      case kComponent:
        o.component = NonEmpty(item, "a class name");
        break;
      case kBmp:
        o.bmp = NonEmpty(item, "a file name");
        break;
      case kPng:
        o.png = NonEmpty(item, "a file name");
        break;
      case kScale:
        // The scale is limited to 1 to 64 here, so Run can hand it to EncodePng without another
        // test.
        o.scale = tools::WholeNumber(item, 1, 64);
        break;
      case kHelp:
      case kVersion:
        // Starting from fresh options drops whatever was read earlier, so "--palette --help"
        // leaves only `help` set. Returning at once also skips package.Get(), so a help request
        // needs no PACKAGE.
        o = Options{};
        (item.option->id == kHelp ? o.help : o.version) = true;
        return o;
      default:
        break;
    }
  }
  o.package = package.Get();
  return o;
}

// Writes `text` to standard output and flushes everything written there:
// status 0, or 2 after saying on standard error why it could not be written.
int WriteOut(std::string_view text) {
  // The state of std::cout stays bad after a failed write, so this also notices failures of output
  // printed earlier, even when `text` is empty.
  if (std::cout << text && std::cout.flush()) return 0;
  // errno is saved first because writing to std::cerr could change it before strerror reads it.
  const int error = errno;
  std::cerr << "rxdesigner: cannot write to standard output: " << std::strerror(error) << "\n";
  return 2;
}

// A usage error as one line, with the hint to the help that the parser
// adds to some messages itself.
std::string UsageLine(std::string_view program, const std::string& message) {
  // The hint names the program in use, so under serve it points to "rxdesigner serve --help". The
  // message "bad word" becomes "rxdesigner: bad word (see rxdesigner --help)", while one that
  // already ends with the hint is not given a second.
  const std::string hint = "(see " + std::string(program) + " --help)";
  std::string line = std::string(program) + ": " + rxdesigner::Escape(message);
  if (!message.ends_with(hint)) line += " " + hint;
  return line + "\n";
}

// Creates the file or replaces its contents; an empty vector leaves an empty file.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream buffers, so a full disk may show only at the flush. Left to the destructor, that
  // failure would go unreported. A failed open or write also ends up here, because the stream
  // stays in its failed state.
  if (!out.flush()) throw classlib::Exception("cannot write '%s'", {path});
}

void Run(const Options& o) {
  // This returns before the module is loaded, so none of its code runs, and any section or export
  // options given alongside have no effect.
  if (o.describe) {
    std::cout << rxdesigner::Escape(classlib::ReadPackageDescription(o.package)) << "\n";
    return;
  }
  // `package` is declared before the entries and the bitmap, so it is destroyed after them. The
  // palette entries are reached through plain pointers and must not be used once the package is
  // gone.
  const auto package = classlib::TPackage::Load(o.package);
  package->Install();

  std::vector<const classlib::TPaletteEntry*> entries = package->PaletteEntries();
  // An export request switches off the default full report. "--png=a.png P" prints no section,
  // while "--palette --png=a.png P" prints the palette and writes the file.
  const bool exporting = !o.bmp.empty() || !o.png.empty();
  const bool all = !o.AnySection() && !exporting;
  std::string_view separator;
  // The separator is empty for the first section and a newline from then on, so blank lines stand
  // between sections but not before the first, whichever sections are chosen.
  const auto section = [&] {
    std::cout << separator;
    separator = "\n";
  };
  // The comma operator makes both calls one statement, so the separator and the section depend on
  // the same condition.
  if (all || o.package_section) section(), rxdesigner::WritePackage(std::cout, *package);
  if (all || o.palette) section(), rxdesigner::WritePalette(std::cout, *package);
  if (all || o.version_info) section(), rxdesigner::WriteVersion(std::cout, *package);
  if (all || o.resources) section(), rxdesigner::WriteResources(std::cout, *package);
  if (all || o.properties)
    for (const classlib::TPaletteEntry* entry : entries) {
      // Each class counts as a section of its own, with its own separator. A package without
      // palette entries prints nothing here.
      section();
      std::cout << "[properties " << rxdesigner::Escape(entry->Class->Name) << "]\n";
      rxdesigner::WriteInspector(std::cout, *entry->Class);
    }

  if (exporting) {
    std::string name = o.component;
    if (name.empty()) {
      // The class can be left out only when there is exactly one candidate. With 0 or 3 entries
      // this is a usage error, raised after any requested sections have been printed.
      if (entries.size() != 1)
        throw tools::UsageError("the package has " + std::to_string(entries.size()) +
                                " palette classes: name one with --component");
      name = entries.front()->Class->Name;
    } else if (const classlib::TPaletteEntry* e = classlib::FindPaletteEntry(name);
               e == nullptr || e->Module != package.get()) {
      // The lookup is given only a class name, so it may find an entry that belongs to another
      // module. Comparing Module with this package turns that away just like an unknown name.
      throw classlib::Exception("the package registers no component '%s'", {name});
    }
    // One bitmap feeds both files, so --bmp and --png can be combined. The scale applies to the
    // PNG alone.
    const classlib::TBitmap bitmap = rxdesigner::PaletteBitmap(*package, name);
    if (!o.bmp.empty()) WriteFile(o.bmp, bitmap.ToBmpFile());
    if (!o.png.empty()) WriteFile(o.png, rxdesigner::EncodePng(bitmap, o.scale));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
  // Only the very first word selects the page server. A package file called "serve" can still be
  // reported on as "./serve" or after "--".
  const bool serve = !args.empty() && std::string_view(args.front()) == "serve";
  const std::string_view program = serve ? "rxdesigner serve" : "rxdesigner";
  try {
    if (serve) {
      // The word "serve" is dropped, so the serve parser sees only its own arguments.
      const rxdesigner::ServeOptions o = rxdesigner::ParseServeOptions(args.subspan(1));
      if (o.help) return WriteOut(rxdesigner::ServeHelp());
      if (o.version) return WriteOut(kVersionText);
      return rxdesigner::Serve(o);
    }
    const Options o = Parse(args);
    if (o.help) return WriteOut(kHelpText);
    if (o.version) return WriteOut(kVersionText);
    Run(o);
    // Run has let go of the package by now. The empty text adds nothing but flushes what Run
    // printed, so output that could not be written gives status 2 instead of 0.
    return WriteOut({});
  } catch (const tools::UsageError& e) {
    // Handlers are tried in order, so the usage handler stands first to add the help hint. Run can
    // throw a UsageError too, when the component is ambiguous.
    std::cerr << UsageLine(program, e.Message());
  } catch (const std::exception& e) {
    // Messages may quote the package's bytes (a name, a required module).
    std::cerr << program << ": " << rxdesigner::Escape(e.what()) << "\n";
  }
  // Both handlers end up here, so every reported error gives the same status.
  return 2;
}
