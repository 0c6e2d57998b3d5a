// Unit state: per-unit initialisation counts and the trace hook.
//
// Units are known by name: two tables that list "Classes" share its count.
// The state lives in function-local statics so that it exists before any
// package is loaded, whatever the order of static initialisation.
#include "classlib/Units.h"

#include <exception>
#include <map>
#include <string>
#include <utility>

namespace classlib {

namespace {

// The class library's units have nothing to set up or tear down: they are
// listed so that their state is kept like every other unit's.
const TPackageUnitEntry kClassLibraryUnits[] = {
    {"Exceptions", nullptr, nullptr}, {"AnsiString", nullptr, nullptr},
    {"CodePage", nullptr, nullptr},   {"TypeInfo", nullptr, nullptr},
    {"Object", nullptr, nullptr},     {"Events", nullptr, nullptr},
    {"List", nullptr, nullptr},       {"Streams", nullptr, nullptr},
    {"Component", nullptr, nullptr},  {"Registry", nullptr, nullptr},
    {"Forms", nullptr, nullptr},      {"Units", nullptr, nullptr},
};

std::map<std::string, std::int32_t, std::less<>>& Counts() {
  static std::map<std::string, std::int32_t, std::less<>> counts;
  return counts;
}

TUnitTrace& Trace() {
  static TUnitTrace trace;
  return trace;
}

std::span<const TPackageUnitEntry> Entries(const TPackageInfoTable& table) {
  if (table.Units == nullptr || table.UnitCount <= 0) return {};
  return {table.Units, static_cast<std::size_t>(table.UnitCount)};
}

// Takes one count of `unit` away; runs its finalisation when none is left.
void FinalizeOne(const TPackageUnitEntry& unit) {
  auto it = Counts().find(std::string_view(unit.Name));
  if (it == Counts().end()) return;  // never initialised: nothing to undo
  if (--it->second > 0) return;
  Counts().erase(it);
  if (unit.Finalization != nullptr) unit.Finalization();
  if (Trace()) Trace()(unit.Name, TUnitEvent::ueFinalized);
}

}  // namespace

std::span<const TPackageUnitEntry> ClassLibraryUnits() { return kClassLibraryUnits; }

void InitializeUnits(const TPackageInfoTable& table) {
  const auto units = Entries(table);
  std::size_t done = 0;
  try {
    for (; done < units.size(); ++done) {
      const TPackageUnitEntry& unit = units[done];
      auto [it, first] = Counts().try_emplace(std::string(unit.Name), 0);
      if (!first) {
        ++it->second;
        continue;
      }
      try {
        if (unit.Initialization != nullptr) unit.Initialization();
      } catch (...) {
        Counts().erase(it);  // the unit did not come up
        throw;
      }
      it->second = 1;
      if (Trace()) Trace()(unit.Name, TUnitEvent::ueInitialized);
    }
  } catch (...) {
    while (done > 0) {
      try {
        FinalizeOne(units[--done]);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the first error is the one reported
      }
    }
    throw;
  }
}

void FinalizeUnits(const TPackageInfoTable& table) {
  const auto units = Entries(table);
  std::exception_ptr first_error;
  for (std::size_t i = units.size(); i > 0; --i) {
    try {
      FinalizeOne(units[i - 1]);
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  if (first_error) std::rethrow_exception(first_error);
}

std::int32_t UnitInitCount(std::string_view name) {
  const auto it = Counts().find(name);
  return it == Counts().end() ? 0 : it->second;
}

TUnitTrace SetUnitTrace(TUnitTrace trace) { return std::exchange(Trace(), std::move(trace)); }

}  // namespace classlib
