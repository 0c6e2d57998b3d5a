// The class registry and the palette: two ordered lists kept in statics.
//
// Both lists are short (a designer holds tens of classes), so look-ups are
// linear scans; the order of registration is what the designer shows.  A
// class registration remembers the module that made it, so that unloading a
// package removes exactly what its Register added and leaves alone classes
// that the host had registered before.
#include "classlib/Registry.h"

#include <algorithm>
#include <utility>

namespace classlib {

namespace {

struct ClassEntry {
  const TClassInfo* Class;
  const void* Module;
};

struct State {
  std::vector<ClassEntry> classes;
  std::vector<std::string> pages;
  std::vector<TPaletteEntry> palette;
  const void* module = nullptr;  // the open registration scope's module
};

State& Registry() {
  static State state;
  return state;
}

ClassEntry* FindEntry(std::string_view name) {
  auto& classes = Registry().classes;
  const auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const ClassEntry& e) { return e.Class->Name == name; });
  return it == classes.end() ? nullptr : &*it;
}

void CheckClassFree(const TClassInfo& info) {
  const ClassEntry* entry = FindEntry(info.Name);
  if (entry != nullptr && entry->Class != &info)
    throw ERegistryError("A class named %s is already registered", {info.Name});
}

}  // namespace

void RegisterClass(const TClassInfo& info) {
  CheckClassFree(info);
  if (FindEntry(info.Name) == nullptr) Registry().classes.push_back({&info, Registry().module});
}

const TClassInfo* FindClass(std::string_view name) {
  const ClassEntry* entry = FindEntry(name);
  return entry == nullptr ? nullptr : entry->Class;
}

void UnregisterClass(const TClassInfo& info) {
  std::erase_if(Registry().classes, [&](const ClassEntry& e) { return e.Class == &info; });
}

void RegisterComponents(std::string_view page, std::span<const TClassInfo* const> classes) {
  if (page.empty()) throw ERegistryError("RegisterComponents needs a palette page name");
  // Check the whole list first, so that a refusal registers nothing.
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const TClassInfo* info = classes[i];
    if (info == nullptr) throw ERegistryError("RegisterComponents was given a null class");
    if (info->Create == nullptr)
      throw ERegistryError("Class %s is not a component and cannot go on the palette",
                           {info->Name});
    if (const TPaletteEntry* e = FindPaletteEntry(info->Name))
      throw ERegistryError("Class %s is already registered on palette page '%s'",
                           {info->Name, e->Page});
    for (std::size_t j = 0; j < i; ++j)
      if (classes[j]->Name == info->Name)
        throw ERegistryError("Class %s appears twice in one RegisterComponents call", {info->Name});
    CheckClassFree(*info);
  }
  State& state = Registry();
  if (std::find(state.pages.begin(), state.pages.end(), page) == state.pages.end())
    state.pages.emplace_back(page);
  for (const TClassInfo* info : classes) {
    state.palette.push_back({std::string(page), info, state.module});
    RegisterClass(*info);
  }
}

void RegisterComponents(std::string_view page, std::initializer_list<const TClassInfo*> classes) {
  RegisterComponents(page, std::span<const TClassInfo* const>(classes.begin(), classes.size()));
}

std::vector<std::string> PalettePages() { return Registry().pages; }

std::vector<const TClassInfo*> PaletteClasses(std::string_view page) {
  std::vector<const TClassInfo*> out;
  for (const TPaletteEntry& e : Registry().palette)
    if (e.Page == page) out.push_back(e.Class);
  return out;
}

const TPaletteEntry* FindPaletteEntry(std::string_view name) {
  for (const TPaletteEntry& e : Registry().palette)
    if (e.Class->Name == name) return &e;
  return nullptr;
}

TRegistrationScope::TRegistrationScope(const void* module)
    : previous_(std::exchange(Registry().module, module)) {}

TRegistrationScope::~TRegistrationScope() { Registry().module = previous_; }

std::size_t UnregisterModule(const void* module) {
  State& state = Registry();
  const std::size_t removed =
      std::erase_if(state.palette, [&](const TPaletteEntry& e) { return e.Module == module; });
  std::erase_if(state.classes, [&](const ClassEntry& e) { return e.Module == module; });
  std::erase_if(state.pages, [&](const std::string& page) {
    return std::none_of(state.palette.begin(), state.palette.end(),
                        [&](const TPaletteEntry& e) { return e.Page == page; });
  });
  return removed;
}

}  // namespace classlib
