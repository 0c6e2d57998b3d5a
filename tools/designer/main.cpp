// rxdesigner: a stand-in for a form designer that installs one package.
//
// It loads the package module, installs it (the package's Register fills the
// palette), prints what a person looks for when installing a package, can
// export a component's palette bitmap as BMP or PNG, then uninstalls and
// unloads the package again.  Exit status: 0 done, 2 error.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Escape.h"
#include "Inspector.h"
#include "Png.h"
#include "RegularExpressionVersion.h"
#include "Report.h"
#include "Serve.h"
#include "classlib/Graphics.h"
#include "classlib/Packages.h"
#include "classlib/Registry.h"

namespace {

constexpr std::string_view kHelp = R"(Usage: rxdesigner [OPTIONS] PACKAGE

Installs the package module PACKAGE into a designer stand-in and reports on it.
Without a section option every section is shown: [package], [palette],
[version], [resources] and [properties CLASS] for each palette class.
Sections start with a "[name]" line; columns are separated by two or more
spaces.

Sections:
  --package            the package: description, flags, requires, contains, units
  --palette            the palette pages with their components and bitmaps
  --version-info       the version resource
  --resources          the resource table and the recorded build options
  --properties         the object-inspector listing of each palette class:
                       property, type, value of a new component, declared default
                       ("-": none), stored
  --describe           print only the description from the module's header,
                       read without loading the module

Palette bitmap export:
  --component CLASS    the component whose bitmap to export (default: the
                       package's only palette class)
  --bmp FILE           write the palette bitmap as a BMP file
  --png FILE           write the palette bitmap as a PNG file
  --scale N            enlarge the PNG N times, 1 to 64 (default 1)

  --help               show this help and exit
  --version            show the version and exit

Texts from the package are shown with control characters and bytes that are
not UTF-8 written as escapes (\e, \x1B, \u{202E}).

Exit status: 0 done, 2 error (bad usage, a file that is no sound package or
cannot be loaded or installed, output that cannot be written).
)";

struct Options {
  std::string package;
  bool package_section = false;
  bool palette = false;
  bool version = false;
  bool resources = false;
  bool properties = false;
  bool describe = false;
  std::string component;
  std::string bmp;
  std::string png;
  int scale = 1;

  bool AnySection() const {
    return package_section || palette || version || resources || properties;
  }
};

class UsageError : public classlib::Exception {
 public:
  using Exception::Exception;
};

Options Parse(const std::vector<std::string_view>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const auto value = [&]() -> std::string {
      if (i + 1 == args.size()) throw UsageError("%s needs a value", {arg});
      return std::string(args[++i]);
    };
    if (arg == "--package") {
      o.package_section = true;
    } else if (arg == "--palette") {
      o.palette = true;
    } else if (arg == "--version-info") {
      o.version = true;
    } else if (arg == "--resources") {
      o.resources = true;
    } else if (arg == "--properties") {
      o.properties = true;
    } else if (arg == "--describe") {
      o.describe = true;
    } else if (arg == "--component") {
      o.component = value();
    } else if (arg == "--bmp") {
      o.bmp = value();
    } else if (arg == "--png") {
      o.png = value();
    } else if (arg == "--scale") {
      const std::string text = value();
      std::size_t used = 0;
      try {
        o.scale = std::stoi(text, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != text.size() || o.scale < 1 || o.scale > 64)
        throw UsageError("--scale wants a whole number from 1 to 64, not '%s'", {text});
    } else if (arg.starts_with("--")) {
      throw UsageError("unknown option '%s'", {arg});
    } else if (o.package.empty()) {
      o.package = arg;
    } else {
      throw UsageError("only one PACKAGE, not also '%s'", {arg});
    }
  }
  if (o.package.empty()) throw UsageError("no PACKAGE given");
  return o;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw classlib::Exception("cannot write '%s'", {path});
}

int Run(const Options& o) {
  if (o.describe) {
    std::cout << rxdesigner::Escape(classlib::ReadPackageDescription(o.package)) << "\n";
    return 0;
  }
  const auto package = classlib::TPackage::Load(o.package);
  package->Install();

  std::vector<const classlib::TPaletteEntry*> entries = package->PaletteEntries();
  const bool exporting = !o.bmp.empty() || !o.png.empty();
  const bool all = !o.AnySection() && !exporting;
  std::string_view separator;
  const auto section = [&] {
    std::cout << separator;
    separator = "\n";
  };
  if (all || o.package_section) section(), rxdesigner::WritePackage(std::cout, *package);
  if (all || o.palette) section(), rxdesigner::WritePalette(std::cout, *package);
  if (all || o.version) section(), rxdesigner::WriteVersion(std::cout, *package);
  if (all || o.resources) section(), rxdesigner::WriteResources(std::cout, *package);
  if (all || o.properties)
    for (const classlib::TPaletteEntry* entry : entries) {
      section();
      std::cout << "[properties " << rxdesigner::Escape(entry->Class->Name) << "]\n";
      rxdesigner::WriteInspector(std::cout, *entry->Class);
    }

  if (exporting) {
    std::string name = o.component;
    if (name.empty()) {
      if (entries.size() != 1)
        throw UsageError("the package has %d palette classes: name one with --component",
                         {static_cast<int>(entries.size())});
      name = entries.front()->Class->Name;
    } else if (const classlib::TPaletteEntry* e = classlib::FindPaletteEntry(name);
               e == nullptr || e->Module != package.get()) {
      throw classlib::Exception("the package registers no component '%s'", {name});
    }
    const classlib::TBitmap bitmap = rxdesigner::PaletteBitmap(*package, name);
    if (!o.bmp.empty()) WriteFile(o.bmp, bitmap.ToBmpFile());
    if (!o.png.empty()) WriteFile(o.png, rxdesigner::EncodePng(bitmap, o.scale));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "serve")
    return rxdesigner::Serve(std::span(args).subspan(1));
  for (const std::string_view arg : args)
    if (arg == "--help") {
      std::cout << kHelp;
      if (std::cout.flush()) return 0;
      std::cerr << "rxdesigner: cannot write to standard output: " << std::strerror(errno) << "\n";
      return 2;
    } else if (arg == "--version") {
      std::cout << "rxdesigner " RX_PROJECT_VERSION "\n";
      if (std::cout.flush()) return 0;
      std::cerr << "rxdesigner: cannot write to standard output: " << std::strerror(errno) << "\n";
      return 2;
    }
  try {
    const int status = Run(Parse(args));
    if (!std::cout.flush())
      throw classlib::Exception("cannot write to standard output: %s", {std::strerror(errno)});
    return status;
  } catch (const UsageError& e) {
    std::cerr << "rxdesigner: " << rxdesigner::Escape(e.what()) << " (try --help)\n";
  } catch (const std::exception& e) {
    // Messages may quote the package's bytes (a name, a required module).
    std::cerr << "rxdesigner: " << rxdesigner::Escape(e.what()) << "\n";
  }
  return 2;
}
