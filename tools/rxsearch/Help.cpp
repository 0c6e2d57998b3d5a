// The help and version texts.
#include "Help.h"

#include "RegularExpression/RegularExpression.h"
#include "RegularExpressionVersion.h"

namespace rxsearch {

std::string HelpText() {
  return R"(Usage: rxsearch [OPTIONS] PATTERN [FILE...]
       rxsearch [OPTIONS] --pattern-file FILE [FILE...]

Prints the 1-based position of the first match of PATTERN in each input, or 0
when there is none: the number alone for one input, a line NAME:POSITION per
input for several, in the order given.  Standard input is searched when no
FILE is given, and for "-".

Options:
  -t, --text TEXT        search TEXT itself (repeatable; named "text")
      --pattern-file FILE  read PATTERN from FILE (one trailing newline dropped)
  -c, --case-sensitive   match case exactly (by default case is ignored)
  -i, --ignore-case      ignore case again (after --form or -c)
  -m, --meta ROLE=CHAR   give a metacharacter role another character: one
                         character, or a byte code 0xNN (repeatable, in order)
      --code-page NAME   code page for case: 1252 (default), 8859-1, ascii
  -f, --form FILE        load the component from a stored form first; options
                         after it change it further
  -p, --progress         draw a progress bar on standard error (default: when
                         standard error is a terminal and the input is large);
                         showing progress makes the search much slower
      --no-progress      never draw the progress bar
      --trace-progress   write every progress report to standard error as
                         "STAGE PERCENT" (searches then run one at a time)
  -q, --quiet            print nothing on standard output; the status tells
  -j, --jobs N           search N files at once (default: one per core)
  -h, --help             show this help
      --version          show the versions of the tool and of the component
  --                     end of options (for a PATTERN that starts with -)

Pattern language (the default metacharacters; --meta ROLE=CHAR moves one):
  ROLE                CHAR  meaning
  AnyChar             .     any one character
  CharSetOpen         [     starts a set: [abc] is one of a, b, c
  CharSetClose        ]     ends a set
  CharSetRange        -     inside a set, a range: [a-z]
  CharSetComplement   ~     right after [: every character not listed: [~0-9]
  QuoteChar           \     \c is the character c itself, also inside a set
  Repeat0OrMoreTimes  *     the element before it, zero or more times: ab*c
  Repeat1OrMoreTimes  +     the element before it, one or more times: a+b
  StartOfLine         ^     first in the pattern: the match begins the input
  EndOfLine           $     last in the pattern: the match ends the input
Every other character stands for itself.  ^ and $ anchor the whole input, not
its lines.  Case is ignored unless -c is given.

Examples:
  rxsearch 'a+b' notes.txt           where the first "ab", "aab", ... begins
  rxsearch -t xaab 'a+b'             prints 2
  rxsearch -c 'Error' a.log b.log    a.log:POSITION and b.log:POSITION
  rxsearch -m QuoteChar=# 'C:\x#.'   with # quoting, \ is an ordinary character
  rxsearch -q '^#!' script && echo "starts with #!"
  rxsearch -- '-x' file              a PATTERN that starts with -

Exit status: 0 when some input matched, 1 when none did, 2 on any error
(even if another input matched), 130 when interrupted.
)";
}

std::string VersionText() {
  const rx::TRegularExpression component(nullptr);
  return std::string("rxsearch ") + RX_PROJECT_VERSION + "\nTRegularExpression " +
         component.GetVersion().ToString() + "\n";
}

}  // namespace rxsearch
