// The facts about the RegularExpression package that its module, its
// resources and their generator share.
#pragma once

#include <array>
#include <cstdint>

namespace rxpackage {

/// The package description: the DESCRIPTION resource, the last build option
/// and the module header's note.
inline constexpr char kDescription[] = "Regular Expression Pattern Matching";
/// The palette page Register puts the component on.
inline constexpr char kPalettePage[] = "Extras";
/// The unit the package delivers; the last entry of its unit table.
inline constexpr char kUnitName[] = "RegularExpression";
/// The module's own unit: its entry points and Register.
inline constexpr char kPackageUnitName[] = "RegularExpressionPackage";
/// The palette bitmap's resource name: the registered class's name in upper case.
inline constexpr char kBitmapName[] = "TREGULAREXPRESSION";
/// File and product version of the version resource.
inline constexpr std::array<std::uint16_t, 4> kVersion{1, 0, 0, 0};
/// The version resource's one string table: language and code page.
inline constexpr std::uint16_t kVersionLanguage = 0x0C09;
inline constexpr std::uint16_t kVersionCodePage = 1252;

}  // namespace rxpackage
