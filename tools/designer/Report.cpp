// Writing the report sections from a loaded, installed package.  Every
// text taken from the package goes through Escape on its way out.
#include "Report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Escape.h"
#include "classlib/Graphics.h"

namespace rxdesigner {

namespace {

using Columns = std::vector<std::string>;

// Writes `rows` with each column padded to its widest cell plus two spaces.
// Every cell is escaped first: the cells hold the package's own bytes.
void WriteTable(std::ostream& out, std::vector<Columns> rows) {
  // `rows` is this function's own copy, so the cells can be overwritten. This must come before
  // measuring, as the widths have to fit the escaped text.
  for (Columns& row : rows)
    for (std::string& cell : row) cell = Escape(cell);
  std::vector<std::size_t> widths;
  for (const Columns& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length; a column gets its width entry when the first row that reaches
      // it is measured.
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], row[i].size());
    }
  for (const Columns& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The last cell of a row gets no padding. With "description" (11) as the widest cell of a
      // column, "file" (4) is followed by 11 - 4 + 2 = 9 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    out << line << "\n";
  }
}

// An empty list gives an empty string, which WritePackage prints as a label without a value.
std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// Changes ASCII letters only, whatever the locale: 'a' (97) becomes 'A' (65), and bytes outside a
// to z stay as they are.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

}  // namespace

void WritePackage(std::ostream& out, const classlib::TPackage& package) {
  const classlib::TPackageInfo& info = package.Info();
  std::vector<std::string> flags;
  // The two bits are tested separately, so a package with both prints "runtime designtime" and one
  // with neither has an empty cell.
  if ((info.Flags & classlib::pfRunTime) != 0) flags.emplace_back("runtime");
  if ((info.Flags & classlib::pfDesignTime) != 0) flags.emplace_back("designtime");
  std::vector<std::string> units;
  for (const classlib::TPackageUnitEntry& unit : package.Units()) units.emplace_back(unit.Name);
  out << "[package]\n";
  WriteTable(out, {{"file", package.FileName()},
                   {"description", package.Description()},
                   {"flags", Join(flags, " ")},
                   {"requires", Join(info.Requires, " ")},
                   {"contains", Join(info.Contains, " ")},
                   {"units", Join(units, " ")}});
}

classlib::TBitmap PaletteBitmap(const classlib::TPackage& package, std::string_view class_name) {
  // The lookup uses the name as the caller spelled it; the upper-case form appears only in the
  // error message.
  const auto dib = package.FindResource(classlib::TResourceType::rtBitmap, class_name);
  if (!dib)
    throw classlib::EPackageError("Package '%s' has no palette bitmap %s",
                                  {package.FileName(), Upper(class_name)});
  return classlib::TBitmap::FromDib(*dib);
}

void WritePalette(std::ostream& out, const classlib::TPackage& package) {
  std::vector<Columns> rows{{"page", "class", "bitmap"}};
  for (const classlib::TPaletteEntry* entry : package.PaletteEntries()) {
    std::string bitmap = "none";
    // Tested first because PaletteBitmap throws when the resource is absent, and one class without
    // a bitmap must not end the whole listing.
    if (package.FindResource(classlib::TResourceType::rtBitmap, entry->Class->Name)) {
      const classlib::TBitmap bmp = PaletteBitmap(package, entry->Class->Name);
      // A class TGauge with a 24 by 24 bitmap of 4 bits per pixel reads "TGAUGE 24x24 4-bit".
      bitmap = Upper(entry->Class->Name) + " " + std::to_string(bmp.Width()) + "x" +
               std::to_string(bmp.Height()) + " " + std::to_string(bmp.BitsPerPixel()) + "-bit";
    }
    rows.push_back({entry->Page, std::string(entry->Class->Name), bitmap});
  }
  out << "[palette]\n";
  WriteTable(out, rows);
}

void WriteVersion(std::ostream& out, const classlib::TPackage& package) {
  // The heading goes out before the lookup, so a package without a version resource still has the
  // section, with "none" in it.
  out << "[version]\n";
  const auto bytes = package.FindResource(classlib::TResourceType::rtVersion, "1");
  if (!bytes) {
    out << "none\n";
    return;
  }
  const classlib::TVersionInfo info = classlib::DecodeVersionInfo(*bytes);
  std::vector<Columns> rows{{"file version", classlib::VersionText(info.FileVersion)},
                            {"product version", classlib::VersionText(info.ProductVersion)}};
  for (const classlib::TVersionStringTable& table : info.StringTables) {
    // Languages are printed as at least four hex digits and code pages in decimal: language 1033
    // with code page 1252 reads "language 0409 code page 1252". Ten bytes hold the eight digits of
    // any 32-bit value and the terminator.
    char key[10];
    std::snprintf(key, sizeof key, "%04X", table.Language);
    rows.push_back({"string table", std::string("language ") + key + " code page " +
                                        std::to_string(table.CodePage)});
    // The two leading spaces set the strings under their table's row, and "-" keeps an empty value
    // visible as a column.
    for (const auto& [name, value] : table.Strings)
      rows.push_back({"  " + name, value.empty() ? "-" : value});
  }
  for (const auto& [language, code_page] : info.Translations) {
    char key[10];
    std::snprintf(key, sizeof key, "%04X", language);
    rows.push_back({"translation",
                    std::string("language ") + key + " code page " + std::to_string(code_page)});
  }
  WriteTable(out, rows);
}

void WriteResources(std::ostream& out, const classlib::TPackage& package) {
  std::vector<Columns> rows{{"type", "name", "bytes"}};
  for (const auto& entry : package.Resources().Entries())
    rows.push_back({classlib::ResourceTypeName(entry.Type), std::string(entry.Name),
                    std::to_string(entry.Data.size())});
  out << "[resources]\n";
  WriteTable(out, rows);
  // The options section, with the blank line that parts it from the resources, appears only when
  // the package has this resource.
  if (const auto options =
          package.FindResource(classlib::TResourceType::rtRCData, "PACKAGEOPTIONS")) {
    out << "\n[options]\n";
    const std::string text(options->begin(), options->end());
    std::vector<Columns> lines;
    std::size_t start = 0;
    // A missing final newline is no special case: `end` is then the text's size and the next
    // `start` lies beyond it. For "A=1\n" the second pass starts at 4, the size, where substr
    // gives an empty line that is skipped.
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      const std::size_t eq = line.find('=');
      // Only the first '=' divides, so "A=b=c" gives "A" and "b=c". Without one, `eq` is npos,
      // substr(0, npos) takes the whole line as the key, and the value is empty.
      if (!line.empty())
        lines.push_back({line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1)});
      start = end + 1;
    }
    WriteTable(out, lines);
  }
}

}  // namespace rxdesigner
