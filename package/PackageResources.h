// The resources of the RegularExpression package, built from the facts of
// the build that the generator is given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "classlib/Resources.h"

namespace rxpackage {

/// What the build knows and the resources record.
struct TBuildFacts {
  std::string
      RequiredPackage;  ///< the class library's shared object, e.g. "libRegularExpression.so.1"
  std::string ModuleFileName;  ///< the module's file name, e.g. "RegularExpressionPackage.so"
  std::vector<std::pair<std::string, std::string>> Options;  ///< build options, in order
};

/// The package's resources, in table order: the palette bitmap, DESCRIPTION,
/// PACKAGEINFO, PACKAGEOPTIONS and the version resource 1.
std::vector<classlib::TResource> BuildPackageResources(const TBuildFacts& facts);

}  // namespace rxpackage
