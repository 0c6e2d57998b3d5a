// The RegularExpression unit: a small pattern matcher with its own
// metacharacters, case modes by code page, and searches over strings and
// streams that report progress and can be stopped.
//
//   #include "RegularExpression/RegularExpression.h"
//
//   rx::TRegularExpression re(nullptr);
//   re.SetRegularExpression("[a-z]+@[a-z]+");
//   std::int64_t at = re.SearchString("mail: bob@example");   // 7
//
// The pattern language (default metacharacters, all ten can be changed):
//   .      any character           [abc]   one of a, b, c
//   \c     the character c itself  [a-z]   a range;  [~abc]  none of them
//   x*     zero or more x          ^       start of the text (first only)
//   x+     one or more x           $       end of the text (last only)
#pragma once

#include "RegularExpression/MetaCharacters.h"
#include "RegularExpression/Sources.h"
#include "RegularExpression/TRegularExpression.h"
#include "RegularExpression/Tokens.h"
