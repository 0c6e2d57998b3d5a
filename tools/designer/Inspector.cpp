// The inspector walks the property tree with an explicit stack, as form
// writing does, so sub-objects of any depth are listed without recursion.
#include "Inspector.h"

#include <algorithm>
#include <iomanip>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Escape.h"
#include "classlib/Component.h"
#include "classlib/Forms.h"

namespace rxdesigner {

namespace {

// Lists a class's published properties as an aligned table in three passes: walk the tree, escape
// the cells, then measure and print. Each Row holds the finished text of one line, because no
// width is known until the last row exists. Each Frame is one object being listed, and the top of
// the stack is the one in progress.
struct Row {
  std::string path, type, value, default_value, stored;
};

// `next` is the index of the property to list when this frame is on top again. `object` is null
// when there is no instance to read, and the values then stay "?".
struct Frame {
  std::string prefix;
  const classlib::TPersistent* object;
  std::vector<const classlib::TPropInfo*> props;
  std::size_t next = 0;
};

}  // namespace

void WriteInspector(std::ostream& out, const classlib::TClassInfo& info) {
  using classlib::TTypeKind;
  // A fresh, unowned instance shows the values a newly dropped component has.
  std::unique_ptr<classlib::TComponent> instance(info.Create != nullptr ? info.Create(nullptr)
                                                                        : nullptr);
  std::vector<Row> rows{{"Property", "Type", "Value", "Default", "Stored"}};
  std::vector<Frame> stack{{"", instance.get(), classlib::GetPropList(info)}};
  // The root counts as visited, so a property that refers back to it gets its row but is not
  // expanded again.
  std::set<const classlib::TPersistent*> visited{instance.get()};
  while (!stack.empty()) {
    // This reference is good only until the push_back below, which may move the frames.
    Frame& frame = stack.back();
    if (frame.next == frame.props.size()) {
      stack.pop_back();
      continue;
    }
    // `next` moves on before any descent, so after a sub-object's frame is popped the walk resumes
    // at the following property.
    const classlib::TPropInfo& prop = *frame.props[frame.next++];
    Row row{frame.prefix + std::string(prop.Name), std::string(prop.TypeName), "?", "-",
            prop.Stored ? "yes" : "no"};
    if (prop.Default) row.default_value = classlib::FormatPropValue(prop.Kind, *prop.Default);
    const classlib::TPersistent* sub = nullptr;
    if (frame.object != nullptr) {
      const classlib::TPropValue value = prop.Get(*frame.object);
      row.value = classlib::FormatPropValue(prop.Kind, value);
      if (prop.Kind == TTypeKind::tkClass) sub = std::get<classlib::TPersistent*>(value);
    }
    // Taken before the row is moved away. A property Font at the root gives "Font.", and its Size
    // is then listed as "Font.Size".
    const std::string prefix = row.path + ".";
    rows.push_back(std::move(row));
    if (prop.Kind == TTypeKind::tkClass && prop.ClassType != nullptr &&
        (sub == nullptr || visited.insert(sub).second))
      stack.push_back({prefix, sub,
                       classlib::GetPropList(sub != nullptr ? sub->ClassInfo() : *prop.ClassType)});
  }
  // Escaping comes before measuring, so that the widths are those of the text printed.
  for (Row& r : rows)  // the names and values come from the package
    for (std::string* cell : {&r.path, &r.type, &r.value, &r.default_value}) *cell = Escape(*cell);
  // Four widths for five columns: Stored comes last and needs no padding.
  std::size_t widths[4] = {0, 0, 0, 0};
  for (const Row& r : rows) {
    widths[0] = std::max(widths[0], r.path.size());
    widths[1] = std::max(widths[1], r.type.size());
    widths[2] = std::max(widths[2], r.value.size());
    widths[3] = std::max(widths[3], r.default_value.size());
  }
  for (const Row& r : rows) {
    out << std::left << std::setw(static_cast<int>(widths[0] + 2)) << r.path
        << std::setw(static_cast<int>(widths[1] + 2)) << r.type
        << std::setw(static_cast<int>(widths[2] + 2)) << r.value
        << std::setw(static_cast<int>(widths[3] + 2)) << r.default_value << r.stored << "\n";
  }
}

}  // namespace rxdesigner
