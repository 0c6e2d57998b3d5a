// Building each of the package's resources.
//
// PACKAGEOPTIONS is plain text, one "Key=Value" per line, so that a person
// reading the resource (or `rxdesigner --resources`) sees at once how the
// package was built; its last line is the description, as the designer
// expects it there.
#include "package/PackageResources.h"

#include "package/PackageDescription.h"
#include "package/PaletteBitmap.h"

namespace rxpackage {

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Version comes first and Description last, with the build's own options between them in the order
// given. The last line gets no newline, so the resource ends on the description's final character.
std::vector<std::uint8_t> Options(const TBuildFacts& facts) {
  std::string text = "Version=" + classlib::VersionText(kVersion) + "\n";
  for (const auto& [key, value] : facts.Options) {
    // A newline in either part would start a line of its own, and an equals sign in the key would
    // move the place where key and value part. A value may hold one: key A with value b=c becomes
    // A=b=c, which still splits correctly at the first sign.
    if (key.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos)
      throw classlib::EResourceError("Bad build option '%s'", {key});
    text.append(key).append("=").append(value).append("\n");
  }
  text += std::string("Description=") + kDescription;
  return Bytes(text);
}

classlib::TVersionInfo Version(const TBuildFacts& facts) {
  const std::string version = classlib::VersionText(kVersion);
  classlib::TVersionInfo info;
  info.FileVersion = kVersion;
  info.ProductVersion = kVersion;
  info.FileType = 2;  // a dynamic library
  info.StringTables.push_back({kVersionLanguage,
                               kVersionCodePage,
                               {{"CompanyName", ""},
                                {"FileDescription", kDescription},
                                {"FileVersion", version},
                                {"InternalName", kUnitName},
                                {"LegalCopyright", ""},
                                {"LegalTrademarks", ""},
                                {"OriginalFilename", facts.ModuleFileName},
                                {"ProductName", kUnitName},
                                {"ProductVersion", version},
                                {"Comments", ""}}});
  // This pair names the language and code page of the one string table above. The two must agree,
  // or a reader that goes by the translation list looks for a table that is not there.
  info.Translations.emplace_back(kVersionLanguage, kVersionCodePage);
  return info;
}

}  // namespace

std::vector<classlib::TResource> BuildPackageResources(const TBuildFacts& facts) {
  using classlib::TResourceType;
  classlib::TPackageInfo info;
  info.Flags = classlib::pfRunTime | classlib::pfDesignTime;
  info.Requires = {facts.RequiredPackage};
  // The same two units, in the same order, as the package's own entries at the end of its unit
  // table.
  info.Contains = {kPackageUnitName, kUnitName};

  std::vector<classlib::TResource> resources;
  // The order of these calls is the table order the header promises, so a new resource changes
  // that contract as well.
  resources.push_back({TResourceType::rtBitmap, kBitmapName, MakePaletteBitmap().ToDib()});
  // The description goes out as zero-terminated UTF-16 here, while PACKAGEOPTIONS below carries
  // the same text as plain bytes.
  resources.push_back(
      {TResourceType::rtRCData, "DESCRIPTION", classlib::EncodeUtf16z(kDescription)});
  resources.push_back({TResourceType::rtRCData, "PACKAGEINFO", classlib::EncodePackageInfo(info)});
  resources.push_back({TResourceType::rtRCData, "PACKAGEOPTIONS", Options(facts)});
  resources.push_back({TResourceType::rtVersion, "1", classlib::EncodeVersionInfo(Version(facts))});
  return resources;
}

}  // namespace rxpackage
