// The designed form: components, inspector rows, property edits through the
// writers, form text in and out, and the live search on its own thread.
#include "FormSession.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "classlib/Forms.h"
#include "classlib/Registry.h"
#include "classlib/TypeInfo.h"

namespace rxdesigner {

using classlib::TPropInfo;
using classlib::TPropValue;
using classlib::TTypeKind;
using nlohmann::json;

// ---- the root and its handlers ---------------------------------------------------

void LiveProgress::Begin(bool trace_reports) {
  // StartSearch calls this only after joining the previous search thread, so no late report can
  // land in the fresh counters, and clearing `stop` cannot revive a search that was told to stop.
  stop = false;
  stage = -1;
  percent = 0;
  reports = 0;
  tracing = trace_reports;
  const std::lock_guard lock(trace_mutex);
  trace.clear();
}

namespace {

// Gives null for a null sender as well as for one of another class; both anchor handlers then
// leave the pattern as it came.
rx::TRegularExpression* AsRegularExpression(classlib::TObject* sender) {
  return dynamic_cast<rx::TRegularExpression*>(sender);
}

}  // namespace

void TDesignForm::AddStartAnchor(classlib::TObject* Sender,
                                 classlib::AnsiString& RegularExpression) {
  const rx::TRegularExpression* re = AsRegularExpression(Sender);
  if (re == nullptr) return;
  // The anchor is read from the sending component, so it follows an edited MetaCharacters. With
  // '^' set there, "abc" becomes "^abc", "^abc" stays as it is, and an empty pattern becomes "^".
  const char anchor = static_cast<char>(re->MetaCharacters().StartOfLine());
  if (!RegularExpression.View().starts_with(anchor))
    RegularExpression = classlib::AnsiString(std::string(1, anchor) + RegularExpression.ToString());
}

void TDesignForm::AddEndAnchor(classlib::TObject* Sender, classlib::AnsiString& RegularExpression) {
  const rx::TRegularExpression* re = AsRegularExpression(Sender);
  if (re == nullptr) return;
  // The mirror of AddStartAnchor: with '$' as the end character, "abc" becomes "abc$". The single
  // char has no terminating zero, so it is appended as a view of length 1.
  const char anchor = static_cast<char>(re->MetaCharacters().EndOfLine());
  if (!RegularExpression.View().ends_with(anchor))
    RegularExpression = RegularExpression + std::string_view(&anchor, 1);
}

bool TDesignForm::ShowProgress(classlib::TObject* /*Sender*/, rx::TRegExprStage Stage,
                               std::uint8_t PercentDone) {
  // A live search calls this on its own thread while SearchStatus reads on another. The single
  // values are atomics for that reason; the vector needs the mutex.
  progress_.stage = static_cast<int>(Stage);
  progress_.percent = PercentDone;
  ++progress_.reports;
  if (progress_.tracing) {
    const std::lock_guard lock(progress_.trace_mutex);
    progress_.trace.emplace_back(static_cast<int>(Stage), PercentDone);
  }
  // The stop flag takes effect here and nowhere else in the search, so a stop waits for the next
  // report. That report is still counted and traced before it is refused.
  return !progress_.stop;
}

namespace {

using BuildSignature = void(classlib::TObject*, classlib::AnsiString&);
using ProgressSignature = bool(classlib::TObject*, rx::TRegExprStage, std::uint8_t);

// The cast is unchecked: the binders below may only be handed an object whose class information is
// that of TDesignForm.
TDesignForm& AsDesignForm(classlib::TObject& o) { return static_cast<TDesignForm&>(o); }

// Each row gives the published name, the handler's type, and a function that binds it to one given
// form. The type is what HandlersFor and ParseValue compare with an event property, so it must
// match the member function bound in the same row. Form() tells only the progress type apart, so a
// handler of a third type needs a change there too.
const classlib::TMethodInfo kDesignFormMethods[] = {
    {"AddStartAnchor", &typeid(BuildSignature),
     [](classlib::TObject& o) {
       return rx::TBuildTokenListEvent::Bind<&TDesignForm::AddStartAnchor>(AsDesignForm(o))
           .ToMethod();
     }},
    {"AddEndAnchor", &typeid(BuildSignature),
     [](classlib::TObject& o) {
       return rx::TBuildTokenListEvent::Bind<&TDesignForm::AddEndAnchor>(AsDesignForm(o))
           .ToMethod();
     }},
    {"ShowProgress", &typeid(ProgressSignature),
     [](classlib::TObject& o) {
       return rx::TRegExprProgressEvent::Bind<&TDesignForm::ShowProgress>(AsDesignForm(o))
           .ToMethod();
     }},
};

}  // namespace

// Lookups start from this record and follow its parent link, so methods published by TComponent
// would be found as well. The last entry is the factory, which creates a form under the given
// owner.
const classlib::TClassInfo TDesignForm::kClassInfo{
    "TDesignForm",
    &classlib::TComponent::kClassInfo,
    {},
    kDesignFormMethods,
    [](classlib::TComponent* owner) -> classlib::TComponent* { return new TDesignForm(owner); }};

const classlib::TClassInfo& TDesignForm::ClassInfo() const { return kClassInfo; }

// ---- values between the page and the properties ---------------------------------

namespace {

// 1 << 20 is 1,048,576 bytes, the limit LoadForm passes when it reads a form file.
constexpr std::size_t kFormFileLimit = 1 << 20;
// Bytes of context around a match. They bound what RunSearch keeps and SearchStatus sends, however
// large the searched file is.
constexpr std::int64_t kExcerptBefore = 60;
constexpr std::int64_t kExcerptAfter = 240;
constexpr std::int64_t kExcerptMatch = 4096;  // of a longer match, the page shows its start

const char* KindName(TTypeKind kind) {
  switch (kind) {
    case TTypeKind::tkBool:
      return "bool";
    case TTypeKind::tkChar:
      return "char";
    case TTypeKind::tkInteger:
      return "integer";
    case TTypeKind::tkString:
      return "string";
    case TTypeKind::tkClass:
      return "class";
    case TTypeKind::tkMethod:
      return "method";
  }
  return "";
}

// A character as the inspector shows it: itself when printable, else #n.
std::string CharText(unsigned char c) {
  // A space is shown as "#32" since it would be invisible in the inspector, and bytes from 127 up
  // as "#127" and so on, which keeps the JSON text ASCII. ParseValue reads both forms back to the
  // same byte.
  if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
  return "#" + std::to_string(c);
}

// The name under which `root` publishes `method`, or "" (or "(handler)" for
// a handler the root does not publish).
std::string HandlerName(classlib::TComponent& root, const classlib::TMethod& method) {
  if (!method) return "";
  // A bound method carries no name, so each published method is bound to `root` and compared by
  // code and object. A handler bound to a different form therefore does not match, even when the
  // function is the same.
  for (const classlib::TClassInfo* c = &root.ClassInfo(); c != nullptr; c = c->Parent)
    for (const classlib::TMethodInfo& m : c->Methods)
      if (const classlib::TMethod bound = m.Bind(root);
          bound.Code == method.Code && bound.Data == method.Data)
        return std::string(m.Name);
  return "(handler)";
}

json ValueJson(const TPropInfo& prop, const TPropValue& value, classlib::TComponent& root) {
  switch (prop.Kind) {
    case TTypeKind::tkBool:
      return std::get<bool>(value);
    case TTypeKind::tkChar:
      return CharText(std::get<unsigned char>(value));
    case TTypeKind::tkInteger:
      return std::get<std::int64_t>(value);
    case TTypeKind::tkString:
      return std::get<classlib::AnsiString>(value).ToString();
    case TTypeKind::tkClass:
      // An object is shown as a single text here; Inspect lists its properties in rows of their
      // own.
      return classlib::FormatPropValue(prop.Kind, value);
    case TTypeKind::tkMethod:
      return HandlerName(root, std::get<classlib::TMethod>(value));
  }
  return nullptr;
}

// The handlers of `root` that fit event property `prop`.
json HandlersFor(const TPropInfo& prop, const classlib::TComponent& root) {
  json names = json::array();
  for (const classlib::TClassInfo* c = &root.ClassInfo(); c != nullptr; c = c->Parent)
    for (const classlib::TMethodInfo& m : c->Methods)
      if (prop.MethodType != nullptr && m.Signature != nullptr && *m.Signature == *prop.MethodType)
        names.push_back(std::string(m.Name));
  return names;
}

// The page's value for `prop` as a property value; EPropertyError when it does not fit.
TPropValue ParseValue(const TPropInfo& prop, const std::string& path, const json& value,
                      classlib::TComponent& root) {
  // Shared by the kinds that arrive as text. Any other JSON type is refused here, before a
  // conversion is tried.
  const auto text = [&]() -> std::string {
    if (!value.is_string()) throw EPropertyError(path, path + " expects a text value");
    return value.get<std::string>();
  };
  switch (prop.Kind) {
    case TTypeKind::tkBool:
      if (!value.is_boolean()) throw EPropertyError(path, path + " expects True or False");
      return value.get<bool>();
    case TTypeKind::tkChar: {
      const std::string s = text();
      // One byte stands for itself, so a lone "#" is the character '#' and not an unfinished code.
      if (s.size() == 1) return static_cast<unsigned char>(s[0]);
      unsigned code = 0;
      if (s.size() > 1 && s[0] == '#') {
        const auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), code);
        // The number must use up the whole text and fit a byte: "#65" gives 'A', while "#256" and
        // "#65x" are refused. So is a character that takes two bytes in UTF-8, such as 'é'.
        if (ec == std::errc() && end == s.data() + s.size() && code <= 255)
          return static_cast<unsigned char>(code);
      }
      throw EPropertyError(path, path + " expects one character (a byte), or #n for code n");
    }
    case TTypeKind::tkInteger: {
      // Accepts a JSON integer or its decimal text. A JSON fraction such as 1.5 is neither, so
      // text() refuses it.
      if (value.is_number_integer()) return value.get<std::int64_t>();
      const std::string s = text();
      std::int64_t n = 0;
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      // from_chars stops at the first character it cannot use, so the end must be checked too:
      // "12x" would otherwise pass as 12. Leading blanks and a plus sign are refused, and so is a
      // value beyond 64 bits.
      if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw EPropertyError(path, "'" + s + "' is not a valid integer value");
      return n;
    }
    case TTypeKind::tkString:
      return classlib::AnsiString(text());
    case TTypeKind::tkMethod: {
      const std::string name = text();
      // An empty name unbinds the event.
      if (name.empty()) return classlib::TMethod{};
      const classlib::TMethodInfo* method = classlib::GetMethodInfo(root.ClassInfo(), name);
      if (method == nullptr)
        throw EPropertyError(path,
                             std::string(root.ClassName()) + " publishes no method '" + name + "'");
      // The event will be called with its own signature, so a handler of another type has to be
      // turned away before it is bound.
      if (prop.MethodType != nullptr && method->Signature != nullptr &&
          *method->Signature != *prop.MethodType)
        throw EPropertyError(path, "method '" + name + "' does not fit " + path);
      return method->Bind(root);
    }
    case TTypeKind::tkClass:
      break;
  }
  throw EPropertyError(path, path + " holds an object: set its sub-properties");
}

// The object and property that the dotted `path` names, starting at `instance`.
std::pair<classlib::TPersistent*, const TPropInfo*> Resolve(classlib::TPersistent& instance,
                                                            std::string_view path) {
  // For "MetaCharacters.QuoteChar" the first round steps into the MetaCharacters object and the
  // second returns that object with its QuoteChar property. A path without a dot returns
  // `instance` itself. The result points into the component and is not owned, so the caller keeps
  // the form locked while using it.
  classlib::TPersistent* object = &instance;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string_view segment =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const TPropInfo* prop = classlib::GetPropInfo(object->ClassInfo(), segment);
    if (prop == nullptr) throw ENotFound("unknown property '%s'", {path});
    if (dot == std::string_view::npos) return {object, prop};
    // Only the last segment may name a plain value; every earlier one has to hold an object to
    // step into.
    if (prop->Kind != TTypeKind::tkClass) throw ENotFound("unknown property '%s'", {path});
    object = std::get<classlib::TPersistent*>(prop->Get(*object));
    if (object == nullptr) throw ENotFound("property '%s' holds no object", {segment});
    start = dot + 1;
  }
}

// A copy of `re` made through the writers, unowned; its handlers stay bound to their objects.
std::unique_ptr<rx::TRegularExpression> Snapshot(const rx::TRegularExpression& re) {
  auto copy = std::make_unique<rx::TRegularExpression>(nullptr);
  // Read-only properties have no writer to copy through, and the name is left out, so the copy
  // stays unnamed.
  for (const TPropInfo* prop : classlib::GetPropList(re.ClassInfo()))
    if (prop->Name != "Name" && prop->Set != nullptr) prop->Set(*copy, prop->Get(re));
  copy->SetStreamBlockSize(re.StreamBlockSize());
  return copy;
}

// The blocks "object … end" of a form file, each with the number of its first line.
std::vector<std::pair<int, std::string>> SplitForm(std::string_view text) {
  std::vector<std::pair<int, std::string>> blocks;
  std::string block;
  int first = 0;
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a newline ends at the end of the text.
    const std::size_t eol = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++number;
    const auto from = line.find_first_not_of(" \t\r");
    const std::string_view trimmed =
        from == std::string_view::npos
            ? std::string_view()
            : line.substr(from, line.find_last_not_of(" \t\r") - from + 1);
    // Blank lines are dropped only between blocks. Inside a block they are kept, so that a line
    // number within the block still maps to one in the file.
    if (block.empty() && trimmed.empty()) continue;
    if (block.empty()) first = number;
    block.append(line).append("\n");
    if (trimmed == "end") {
      blocks.emplace_back(first, std::move(block));
      // A moved-from string has no specified content, so it is emptied before the next block is
      // gathered.
      block.clear();
    }
  }
  if (!block.empty()) blocks.emplace_back(first, std::move(block));  // the reader reports it
  return blocks;
}

// Reads every block of `text` into `root`, which must hold no components yet.
void ReadForm(std::string_view text, TDesignForm& root) {
  for (const auto& [first, block] : SplitForm(text)) {
    try {
      std::unique_ptr<classlib::TComponent> c =
          classlib::CreateComponentFromText(block, &root, &root);
      static_cast<void>(c.release());  // owned by root from here on
    } catch (const classlib::EFormError& e) {
      std::string message = e.Message();
      if (e.Line() > 0) message = message.substr(message.find(": ") + 2);
      throw classlib::EFormError(e.Line() > 0 ? e.Line() + first - 1 : first, message);
    }
  }
}

// The loop ends only because a component's destructor takes it off its owner's list. Going from
// the last to the first also avoids skipping entries as the list shrinks.
void Clear(classlib::TComponent& root) {
  while (root.ComponentCount() > 0) delete root.Components(root.ComponentCount() - 1);
}

}  // namespace

// ---- the session ------------------------------------------------------------------

struct FormSession::SearchResult {
  // True from construction, so a status request made before the new thread gets going already says
  // "running".
  bool running = true;
  std::string component;
  std::string source;  // "text" or the file's name
  std::int64_t length = 0;
  // 1-based; 0 means that nothing was found.
  std::int64_t position = 0;
  std::int64_t highlight = 0;
  std::int64_t excerpt_start = 0;  // 1-based position of the excerpt's first byte
  std::string excerpt;
  std::string error;
};

FormSession::FormSession(const ServeFolder& folder)
    : folder_(folder), root_(std::make_unique<TDesignForm>(nullptr)) {
  // The root is created once and never replaced. Bound handlers and the search's progress record
  // point into it, so emptying the form deletes its components but keeps the root.
  root_->SetName("Form1");
}

FormSession::~FormSession() {
  // The thread uses the root and this session, so it has to end before any member is destroyed.
  // Destroying a std::thread that is still joinable would also terminate the process.
  root_->Progress().stop = true;
  if (search_thread_.joinable()) search_thread_.join();
}

// Takes no lock itself: callers hold mutex_ for as long as they use the reference.
classlib::TComponent& FormSession::Find(std::string_view name) const {
  classlib::TComponent* c = root_->FindComponent(name);
  if (c == nullptr) throw ENotFound("the form has no component '%s'", {name});
  return *c;
}

json FormSession::Form() {
  const std::lock_guard lock(mutex_);
  json components = json::array();
  for (std::int32_t i = 0; i < root_->ComponentCount(); ++i) {
    const classlib::TComponent* c = root_->Components(i);
    components.push_back({{"name", c->Name()}, {"class", std::string(c->ClassName())}});
  }
  // Maps each handler's name to the event it fits; whatever is not of the progress type is listed
  // under OnBuildTokenList.
  json handlers = json::object();
  for (const classlib::TMethodInfo& m : TDesignForm::kClassInfo.Methods)
    handlers[std::string(m.Name)] =
        *m.Signature == typeid(ProgressSignature) ? "OnProgress" : "OnBuildTokenList";
  return {{"name", root_->Name()},
          {"class", std::string(root_->ClassName())},
          {"components", components},
          {"handlers", handlers}};
}

std::string FormSession::AddComponent(std::string_view class_name) {
  const std::lock_guard lock(mutex_);
  const classlib::TPaletteEntry* entry = classlib::FindPaletteEntry(class_name);
  if (entry == nullptr || entry->Class->Create == nullptr)
    throw ENotFound("the palette has no component '%s'", {class_name});
  std::string base(entry->Class->Name);
  if (base.size() > 1 && base[0] == 'T') base.erase(0, 1);
  std::string name;
  // Takes the lowest free number: with RegularExpression1 and RegularExpression3 on the form, the
  // next one is RegularExpression2.
  for (int n = 1;; ++n) {
    name = base + std::to_string(n);
    if (root_->FindComponent(name) == nullptr) break;
  }
  // Held by the unique_ptr until it has its name, so a failing SetName deletes the half-made
  // component instead of leaving it on the form.
  std::unique_ptr<classlib::TComponent> c(entry->Class->Create(root_.get()));
  c->SetName(name);
  static_cast<void>(c.release());  // owned by the root
  return name;
}

void FormSession::DeleteComponent(std::string_view name) {
  const std::lock_guard lock(mutex_);
  // A running search is not disturbed, since it works on its own snapshot.
  delete &Find(name);
}

json FormSession::Inspect(std::string_view name) {
  const std::lock_guard lock(mutex_);
  classlib::TComponent& component = Find(name);
  struct Frame {
    std::string prefix;
    classlib::TPersistent* object;
    std::vector<const TPropInfo*> props;
    std::size_t next = 0;
  };
  json rows = json::array();
  // A depth-first walk with an explicit stack. Each frame remembers how far its property list has
  // come, so when a sub-object is done the walk resumes with the property after it.
  std::vector<Frame> stack{{"", &component, classlib::GetPropList(component.ClassInfo())}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.props.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before a sub-object may be pushed: push_back can reallocate the stack,
    // after which `frame` must not be used. `prop` refers to the class's own record and stays
    // valid.
    const TPropInfo& prop = *frame.props[frame.next++];
    const TPropValue value = prop.Get(*frame.object);
    json row = {{"path", frame.prefix + std::string(prop.Name)},
                {"name", std::string(prop.Name)},
                {"depth", stack.size() - 1},
                {"type", std::string(prop.TypeName)},
                {"kind", KindName(prop.Kind)},
                {"value", ValueJson(prop, value, *root_)},
                {"stored", prop.Stored},
                {"readOnly", prop.Set == nullptr},
                {"isDefault", classlib::IsDefaultValue(prop, *frame.object)},
                {"declaredDefault", nullptr}};
    if (prop.Default) row["declaredDefault"] = ValueJson(prop, *prop.Default, *root_);
    if (prop.Kind == TTypeKind::tkMethod) row["handlers"] = HandlersFor(prop, *root_);
    // Turns the row's path into the prefix for its children: "MetaCharacters" leads to
    // "MetaCharacters.QuoteChar".
    const std::string prefix = row["path"].get<std::string>() + ".";
    rows.push_back(std::move(row));
    // At most eight frames, so the deepest row has depth 7. The limit also ends the walk when
    // objects refer to each other in a circle.
    if (prop.Kind == TTypeKind::tkClass)
      if (auto* sub = std::get<classlib::TPersistent*>(value); sub != nullptr && stack.size() < 8)
        stack.push_back({prefix, sub, classlib::GetPropList(sub->ClassInfo())});
  }
  return {{"component", component.Name()},
          {"class", std::string(component.ClassName())},
          {"rows", rows}};
}

void FormSession::SetProperty(std::string_view name, std::string_view path, const json& value) {
  const std::lock_guard lock(mutex_);
  classlib::TComponent& component = Find(name);
  const auto [object, prop] = Resolve(component, path);
  const std::string where(path);
  // Checked before the value is parsed, so a read-only property is reported as such whatever was
  // sent.
  if (prop->Set == nullptr) throw EPropertyError(where, where + " is read-only");
  const TPropValue parsed = ParseValue(*prop, where, value, *root_);
  try {
    // The writer knows nothing of the path, so its exception is rethrown with the field that the
    // page should mark.
    prop->Set(*object, parsed);
  } catch (const classlib::Exception& e) {
    throw EPropertyError(where, e.Message());
  }
}

std::string FormSession::FormText() {
  const std::lock_guard lock(mutex_);
  std::string text;
  for (std::int32_t i = 0; i < root_->ComponentCount(); ++i) {
    // The extra newline only separates the blocks; SplitForm skips blank lines there when the text
    // is read back.
    if (i > 0) text += "\n";
    text += classlib::WriteComponentToText(*root_->Components(i));
  }
  return text;
}

// FormText takes the lock itself and has released it before the file is written. Locking mutex_
// here as well would deadlock, as it is not recursive.
void FormSession::SaveForm(std::string_view file) { folder_.WriteFile(file, FormText()); }

void FormSession::LoadForm(std::string_view file) {
  const std::string text = folder_.ReadFile(file, kFormFileLimit);
  // Read once into a scratch root: a refused form leaves the form alone.
  // The scratch's handlers are bound to it, so the form is read again into
  // the real root, which cannot fail once the scratch accepted every line.
  {
    TDesignForm scratch(nullptr);
    ReadForm(text, scratch);
  }
  const std::lock_guard lock(mutex_);
  // Clearing and reading happen under one lock, so no other request sees the form half loaded.
  Clear(*root_);
  ReadForm(text, *root_);
}

void FormSession::NewForm() {
  const std::lock_guard lock(mutex_);
  Clear(*root_);
}

void FormSession::StartSearch(std::string_view name, const std::string& text,
                              std::string_view file) {
  std::unique_ptr<rx::TRegularExpression> snapshot;
  {
    // The form is locked only while the snapshot is made. mutex_ and search_mutex_ are never held
    // together, so their order cannot cause a deadlock.
    const std::lock_guard lock(mutex_);
    auto* re = dynamic_cast<rx::TRegularExpression*>(&Find(name));
    if (re == nullptr) throw ENotFound("'%s' is not a TRegularExpression", {name});
    snapshot = Snapshot(*re);
  }
  std::unique_ptr<TDescriptorStream> stream;
  // Opened before the search state is touched: if the file is refused, the previous result is
  // still there to be shown.
  if (!file.empty()) stream = folder_.Open(file);
  const std::int64_t length =
      stream != nullptr ? stream->GetSize() : static_cast<std::int64_t>(text.size());

  const std::lock_guard lock(search_mutex_);
  if (search_ != nullptr && search_->running) throw EBusy("a search is running: stop it first");
  // The previous search has stored its result and is leaving: a short wait.
  if (search_thread_.joinable()) search_thread_.join();
  search_ = std::make_unique<SearchResult>();
  search_->component = std::string(name);
  search_->source = file.empty() ? "text" : std::string(file);
  search_->length = length;
  // A length of 200 is still traced, 201 is not.
  root_->Progress().Begin(length <= kTraceLength);
  // std::thread stores its own copy of `text`, and the reference RunSearch receives is to that
  // copy, so the caller's string may go away.
  search_thread_ =
      std::thread(&FormSession::RunSearch, this, std::move(snapshot), text, std::move(stream));
}

void FormSession::RunSearch(std::unique_ptr<rx::TRegularExpression> re, const std::string& text,
                            std::unique_ptr<TDescriptorStream> stream) {
  // Results are gathered in locals without a lock, so that status requests are not blocked during
  // the search.
  std::int64_t position = 0;
  std::int64_t highlight = 0;
  std::int64_t excerpt_start = 0;
  std::string excerpt;
  std::string error;
  try {
    position = stream != nullptr ? re->SearchStream(*stream)
                                 : re->SearchString(classlib::AnsiString(text));
    // The extent of the match on the component's own path (-1 when a
    // forward-only stream could no longer measure it: nothing highlighted).
    highlight = position > 0 ? std::max<std::int64_t>(0, re->LastMatchLength()) : 0;
    if (position > 0) {
      // A match of 5 bytes at position 100 gives a start of 40 and 60 + 5 + 240 = 305 wanted
      // bytes. At position 10 the start is held at 1, leaving 9 bytes in front.
      excerpt_start = std::max<std::int64_t>(1, position - kExcerptBefore);
      const std::int64_t wanted =
          position - excerpt_start + std::min(highlight, kExcerptMatch) + kExcerptAfter;
      if (stream != nullptr) {
        excerpt.resize(static_cast<std::size_t>(wanted));
        // Positions count from 1, the stream's offsets from 0.
        stream->SetPosition(excerpt_start - 1);
        std::int64_t got = 0;
        // One read may deliver less than was asked for, so reading goes on until the excerpt is
        // full or the stream ends; the resize below then drops the unfilled part.
        while (got < wanted) {
          const std::int64_t n = stream->Read(excerpt.data() + got, wanted - got);
          if (n == 0) break;
          got += n;
        }
        excerpt.resize(static_cast<std::size_t>(got));
      } else {
        excerpt = text.substr(static_cast<std::size_t>(excerpt_start - 1),
                              static_cast<std::size_t>(wanted));
      }
    }
  } catch (const std::exception& e) {
    // An exception leaving the thread's function would terminate the process, so the message is
    // kept for SearchStatus.
    error = e.what();
  }
  // Everything is published under one lock together with `running`, so a reader never finds a
  // finished search with half its result.
  const std::lock_guard lock(search_mutex_);
  search_->position = position;
  search_->highlight = highlight;
  search_->excerpt_start = excerpt_start;
  search_->excerpt = std::move(excerpt);
  search_->error = std::move(error);
  search_->running = false;
}

// Needs no lock, because the flag is atomic and the root is never replaced; it therefore does not
// wait for a status request or a starting search.
void FormSession::StopSearch() { root_->Progress().stop = true; }

json FormSession::SearchStatus() {
  static constexpr const char* kStages[] = {"Start", "Step", "Finish", "Abort"};
  LiveProgress& progress = root_->Progress();
  const std::lock_guard lock(search_mutex_);
  if (search_ == nullptr) return {{"state", "idle"}};
  const SearchResult& s = *search_;
  json status = {{"state", s.running ? "running" : (s.error.empty() ? "done" : "error")},
                 {"component", s.component},
                 {"source", s.source},
                 {"length", s.length},
                 {"reports", progress.reports.load()},
                 {"percent", progress.percent.load()},
                 {"stage", nullptr},
                 {"stopRequested", progress.stop.load()},
                 {"traced", progress.tracing.load()}};
  // Before the first report the stage is -1 and the field stays null. The value is read once, so
  // the check and the index use the same stage.
  if (const int stage = progress.stage; stage >= 0 && stage < 4) status["stage"] = kStages[stage];
  if (!s.running) {
    status["position"] = s.position;
    status["error"] = s.error;
    if (s.position > 0) {
      // With position 100 and an excerpt starting at 40, the first 60 bytes lie before the match.
      // Clamping to the excerpt's size keeps substr from throwing when the excerpt came out
      // shorter.
      const auto before = static_cast<std::size_t>(s.position - s.excerpt_start);
      const std::string_view ex = s.excerpt;
      const std::string_view rest = ex.substr(std::min(before, ex.size()));
      // The match length may exceed what was kept: for 10,000 bytes the excerpt holds at most 4096
      // + 240 = 4336 from the match on, so all of it counts as match and "after" is empty.
      const auto match = std::min(static_cast<std::size_t>(s.highlight), rest.size());
      status["excerpt"] = {
          {"start", s.excerpt_start},
          {"before", std::string(ex.substr(0, before))},
          {"match", std::string(rest.substr(0, match))},
          {"after", std::string(rest.substr(match))},
          {"clippedStart", s.excerpt_start > 1},
          {"clippedEnd", s.excerpt_start - 1 + static_cast<std::int64_t>(ex.size()) < s.length}};
    }
  }
  if (progress.tracing) {
    json trace = json::array();
    // Taken while search_mutex_ is held, the same order as in StartSearch through Begin.
    // ShowProgress takes only this one, so a report waits at most for the copying of the trace.
    const std::lock_guard trace_lock(progress.trace_mutex);
    for (const auto& [stage, percent] : progress.trace)
      trace.push_back({{"stage", kStages[stage & 3]}, {"percent", percent}});
    status["trace"] = std::move(trace);
  }
  return status;
}

}  // namespace rxdesigner
