// The component: construction, the writers that only mark, the rebuild,
// and the published properties.
#include "RegularExpression/TRegularExpression.h"

#include <algorithm>
#include <cassert>

#include "RegularExpression/Scope.h"
#include "RegularExpression/engine/SearchPlan.h"
#include "classlib/Exceptions.h"

namespace rx {

using classlib::AnsiString;
using classlib::TPropInfo;
using classlib::TPropValue;
using classlib::TTypeKind;

namespace {
// The empty list and its plan, made once and shared (both are immutable):
// a new component, and one whose list is cleared, compiles nothing.
struct Empty {
  std::shared_ptr<const TTokenList> list = std::make_shared<const TTokenList>();
  std::shared_ptr<const engine::SearchPlan> plan =
      std::make_shared<const engine::SearchPlan>(*list);
};
const Empty& EmptyList() {
  static const Empty empty;
  return empty;
}
}  // namespace

TRegularExpression::TRegularExpression(classlib::TComponent* owner)
    : TComponent(owner),
      meta_characters_(std::make_unique<TMetaCharacters>(this)),
      token_list_(EmptyList().list),
      plan_(EmptyList().plan),
      cache_(std::make_shared<engine::SearchCache>()) {}

TRegularExpression::~TRegularExpression() {
  for (Running* r = running_; r != nullptr; r = r->next) r->gone = true;
  meta_characters_.reset();
  plan_.reset();
  token_list_.reset();
}

void TRegularExpression::Assign(const classlib::TPersistent& source) {
  const auto* other = dynamic_cast<const TRegularExpression*>(&source);
  if (other == nullptr) {
    TComponent::Assign(source);
    return;
  }
  if (other == this) return;
  case_sensitive_ = other->case_sensitive_;
  meta_characters_->Assign(*other->meta_characters_);
  regular_expression_ = other->regular_expression_;
  on_build_token_list_ = other->on_build_token_list_;
  token_list_ = other->token_list_;
  plan_ = other->plan_;
  rebuild_pending_ = other->rebuild_pending_;
}

void TRegularExpression::SetCaseSensitive(bool value) {
  if (value == case_sensitive_) return;
  case_sensitive_ = value;
  BuildTokenListDeferred(false);
}

void TRegularExpression::SetMetaCharacters(const TMetaCharacters* value) {
  if (value == nullptr)
    throw classlib::EConvertError("MetaCharacters cannot be set to no metacharacter set");
  if (value->Equals(*meta_characters_)) return;
  meta_characters_->Assign(*value);
  BuildTokenListDeferred(false);
}

void TRegularExpression::SetRegularExpression(const AnsiString& value) {
  if (value == regular_expression_) return;
  regular_expression_ = value;
  BuildTokenListDeferred(false);
}

void TRegularExpression::SetOnBuildTokenList(const TBuildTokenListEvent& value) {
  if (value.SameMethod(on_build_token_list_)) return;
  on_build_token_list_ = value;
  if (value) BuildTokenListDeferred(false);
}

void TRegularExpression::BuildTokenListDeferred(bool clear_now) {
  rebuild_pending_ = true;
  if (clear_now) {
    token_list_ = EmptyList().list;
    plan_ = EmptyList().plan;
  }
}

void TRegularExpression::BuildTokenList() {
  AnsiString pattern = regular_expression_;  // a second reference, not a copy
  if (on_build_token_list_) {
    const Scope scope(*this, /*uses_cache=*/false);
    const TBuildTokenListEvent handler = on_build_token_list_;  // alive while it runs
    handler(this, pattern);
    if (scope.Gone()) return;  // the handler freed the component
  }
  // A new list: the one compiled before may be shared with other
  // components and with searches in progress.
  auto list = std::make_shared<TTokenList>();
  try {
    list->Build(pattern, *meta_characters_, case_sensitive_);
  } catch (...) {
    token_list_ = std::move(list);  // what the builder made of it, as it stands
    throw;
  }
  plan_ = std::make_shared<const engine::SearchPlan>(*list);
  assert(plan_->Compiled());  // the builder makes only chains (Tokens.h)
  token_list_ = std::move(list);
  rebuild_pending_ = false;
}

AnsiString TRegularExpression::GetVersion() const { return "1.1"; }

// --- Searches of a text held piece by piece ----------------------------------

std::int64_t TRegularExpression::SearchPieceFrom(std::string_view piece, std::int64_t from,
                                                 bool last, std::int64_t& length) {
  length = 0;
  // The last match is forgotten; a string it held is let go.
  if (last_match_.plan != nullptr || !last_match_.text.IsEmpty()) last_match_ = LastMatch{};
  last_match_.start = 0;
  last_match_.length = 0;
  if (on_progress_ || Scope::CacheInUse(*this)) return -1;
  if (rebuild_pending_) {
    // OnBuildTokenList may free the component; the search itself runs no
    // code of the application's and needs no scope.
    const Scope scope(*this, /*uses_cache=*/true);
    BuildTokenList();
    if (scope.Gone()) return -1;
  }
  if (!plan_->Compiled()) return -1;
  // The extent is measured at once, with the piece's end not taken for
  // the text's: a match whose run is still alive there may go on.
  engine::SearchRequest request;
  request.from = std::max<std::int64_t>(from, 1);
  request.extent = true;
  request.more_follows = !last;
  const engine::SearchOutcome outcome = plan_->Search(piece, *cache_, nullptr, request);
  if (outcome.position <= 0) return last ? 0 : -1;
  // A match found in the piece is the whole text's too: the oldest run
  // accepts first (SearchPlan.cpp), so no earlier start can match with
  // more bytes; its length is known unless its run was alive at the end.
  if (outcome.length < 0) return -1;
  last_match_.length = outcome.length;
  length = outcome.length;
  return outcome.position;
}

// --- Published properties ------------------------------------------------------

namespace {

const TRegularExpression& Re(const classlib::TPersistent& p) {
  return static_cast<const TRegularExpression&>(p);
}
TRegularExpression& Re(classlib::TPersistent& p) { return static_cast<TRegularExpression&>(p); }

TPropValue GetCaseSensitive(const classlib::TPersistent& p) { return Re(p).CaseSensitive(); }
void SetCaseSensitiveProp(classlib::TPersistent& p, const TPropValue& v) {
  Re(p).SetCaseSensitive(std::get<bool>(v));
}
TPropValue GetMeta(const classlib::TPersistent& p) {
  return static_cast<classlib::TPersistent*>(&Re(p).MetaCharacters());
}
void SetMetaProp(classlib::TPersistent& p, const TPropValue& v) {
  Re(p).SetMetaCharacters(
      dynamic_cast<const TMetaCharacters*>(std::get<classlib::TPersistent*>(v)));
}
TPropValue GetPattern(const classlib::TPersistent& p) { return Re(p).RegularExpression(); }
void SetPatternProp(classlib::TPersistent& p, const TPropValue& v) {
  Re(p).SetRegularExpression(std::get<AnsiString>(v));
}
TPropValue GetOnBuild(const classlib::TPersistent& p) {
  return Re(p).OnBuildTokenList().ToMethod();
}
void SetOnBuildProp(classlib::TPersistent& p, const TPropValue& v) {
  Re(p).SetOnBuildTokenList(TBuildTokenListEvent::FromMethod(std::get<classlib::TMethod>(v)));
}
TPropValue GetOnProgress(const classlib::TPersistent& p) { return Re(p).OnProgress().ToMethod(); }
void SetOnProgressProp(classlib::TPersistent& p, const TPropValue& v) {
  Re(p).SetOnProgress(TRegExprProgressEvent::FromMethod(std::get<classlib::TMethod>(v)));
}
classlib::TComponent* CreateRegularExpression(classlib::TComponent* owner) {
  return new TRegularExpression(owner);
}

const TPropInfo kProps[] = {
    {.Name = "CaseSensitive",
     .TypeName = "Boolean",
     .Default = TPropValue(false),
     .Reader = "FCaseSensitive",
     .Writer = "SetCaseSensitive",
     .Get = &GetCaseSensitive,
     .Set = &SetCaseSensitiveProp,
     .Kind = TTypeKind::tkBool},
    {.Name = "MetaCharacters",
     .TypeName = "TMetaCharacters",
     .Default = std::nullopt,
     .Reader = "FMetaCharacters",
     .Writer = "SetMetaCharacters",
     .Get = &GetMeta,
     .Set = &SetMetaProp,
     .ClassType = &TMetaCharacters::kClassInfo,
     .Kind = TTypeKind::tkClass},
    {.Name = "RegularExpression",
     .TypeName = "string",
     .Default = std::nullopt,
     .Reader = "FRegularExpression",
     .Writer = "SetRegularExpression",
     .Get = &GetPattern,
     .Set = &SetPatternProp,
     .Kind = TTypeKind::tkString},
    {.Name = "OnBuildTokenList",
     .TypeName = "TBuildTokenListEvent",
     .Default = std::nullopt,
     .Reader = "FOnBuildTokenList",
     .Writer = "SetOnBuildTokenList",
     .Get = &GetOnBuild,
     .Set = &SetOnBuildProp,
     .MethodType = &typeid(void(classlib::TObject*, AnsiString&)),
     .Kind = TTypeKind::tkMethod},
    {.Name = "OnProgress",
     .TypeName = "TRegExprProgressEvent",
     .Default = std::nullopt,
     .Reader = "FOnProgress",
     .Writer = "FOnProgress",
     .Get = &GetOnProgress,
     .Set = &SetOnProgressProp,
     .MethodType = &typeid(bool(classlib::TObject*, TRegExprStage, std::uint8_t)),
     .Kind = TTypeKind::tkMethod},
};

}  // namespace

const classlib::TClassInfo TRegularExpression::kClassInfo{
    "TRegularExpression", &classlib::TComponent::kClassInfo, kProps, {}, &CreateRegularExpression};

const classlib::TClassInfo& TRegularExpression::ClassInfo() const { return kClassInfo; }

}  // namespace rx
