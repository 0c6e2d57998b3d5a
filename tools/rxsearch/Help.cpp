// The help and version texts.
#include "Help.h"

#include "RegularExpression/RegularExpression.h"
#include "RegularExpressionVersion.h"

namespace rxsearch {

// Much of this text states behaviour that is coded elsewhere and has to be changed together with
// it: the \xNN form of control bytes comes from Printable, the byte-counted column from
// LineColumnInText, the choice of $TMPDIR or /tmp from the constructor of Spool, and the disk
// space given back during --all from Spool::Release. Status 2 on an error and the missing
// percentage on a forward-only input also have their counterparts, in the handling of Error and in
// ForwardStream, which refuses to report a size.
std::string HelpText() {
  // A raw string literal, so \c, \xNN and the quotes stand in the source just as they are printed,
  // and a doubled backslash would be printed doubled. The literal ends at the first closing
  // parenthesis directly followed by a double quote. The text may hold the two in the opposite
  // order, as after the word "text" under --text, but a sentence that needs them in the ending
  // order calls for a custom delimiter on both ends. The usage line starts right after the opening
  // parenthesis because a line break there would print an empty first line; the break before the
  // closing one ends the last line.
  return R"(Usage: rxsearch [OPTIONS] PATTERN [FILE...]
  or:  rxsearch [OPTIONS] -e PATTERN [FILE...]
  or:  rxsearch [OPTIONS] --pattern-file FILE [FILE...]
  or:  rxsearch [OPTIONS] --form FORM [FILE...]

Prints the 1-based position of the first match of PATTERN in each input, or 0
when there is none: the number alone for one input, a line NAME:POSITION per
input for several, in the order given.  With --all, every match; with -o, the
matched bytes too; with --count, how many.  Standard input is searched when no
FILE is given, and for "-".

Where the pattern comes from: -e PATTERN or --pattern-file FILE when given;
otherwise, when a form is loaded with --form, the pattern stored in the form;
otherwise the first word that is not an option.  In the first two cases every
such word is a FILE.

Options:
  -e, --regexp=PATTERN     search for PATTERN (once; every word is then a FILE)
      --pattern-file=FILE  read PATTERN from FILE (one trailing newline dropped)
  -t, --text=TEXT          search TEXT itself (repeatable; named "text")
  -c, --case-sensitive     match case exactly (by default case is ignored);
                           not grep's -c (count)
  -i, --ignore-case        ignore case again (after --form or -c)
  -m, --meta=ROLE=CHAR     give a metacharacter role another character: one
                           character, or a byte code 0xNN (repeatable, in
                           order); not grep's -m (max count)
      --code-page=NAME     which bytes have case: 1252, 8859-1 or ascii.
                           Default: ascii when the locale's character set is
                           UTF-8 (bytes from 0x80 up then match exactly, so no
                           part of a multi-byte character matches another),
                           else 1252; give --code-page 1252 for single-byte
                           text under a UTF-8 locale
  -f, --form=FORM          load the component from a stored form first; options
                           after it change it further; not grep's -f (pattern
                           file: that is --pattern-file here)
  -n, --line-number        print LINE:COLUMN of the match (1-based; the column
                           counts bytes) in place of the position; 0 for none
  -o, --only-matching      print the matched bytes after the position:
                           POSITION:TEXT (LINE:COLUMN:TEXT with -n), control
                           bytes written \xNN as in names
      --all                print every match, one line each: each is searched
                           from the end of the one before (one position on
                           after a match of no bytes); an input without a match
                           prints nothing
      --count              print how many matches --all finds (0 for none); not
                           -c, which is --case-sensitive here
  -l, --files-with-matches  print only the names of inputs that match
  -L, --files-without-match  print only the names of inputs that do not match
  -H, --with-filename      start every result line with NAME: (also for one
                           input)
      --no-filename        never start a result line with NAME: (grep's -h is
                           --help here)
  -r, --recursive          search the regular files under each directory, in
                           sorted order, depth first, without following symbolic
                           links (those named on the command line are
                           followed); with no FILE, the working directory.  A
                           directory without -r is an error
  -R, --dereference-recursive  as -r, following every symbolic link
  -p, --progress           draw a progress bar on standard error (default: when
                           standard error is a terminal and the inputs hold 32
                           MiB or more); it is drawn from the bytes read and
                           costs the search nothing
      --no-progress        never draw the progress bar
      --trace-progress     write every progress report of the component to
                           standard error as "STAGE PERCENT" (searches then run
                           one at a time, and more slowly)
  -q, --quiet              print nothing on standard output; the status tells
  -j, --jobs=N             search N files at once (default: one per core; fewer
                           when the system cannot start as many threads)
  -h, --help               show this help and exit
      --version            show the versions of the tool and of the component
  --                       end of options (for a PATTERN that starts with -)

Short options can be bundled (-cn), and take their argument attached (-j4) or
as the next word; long ones after "=" or as the next word, and may be shortened
to any unambiguous prefix (--line for --line-number).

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

Input: a regular file of up to 1 MiB is read whole, one of 4 MiB or more is
searched in place, mapped into memory (its pages let go behind the search), cut
among up to four threads when it is the only input and cached (-j limits them),
and one in between is read in blocks, so memory stays the same whatever its
size.  Everything else is searched forward-only as it arrives, also in constant
memory, and its answer is printed as soon as it is known (yes | rxsearch y
prints 1 at once): pipes, terminals, FIFOs, devices (/dev/zero), and files
whose size says nothing of their content (empty files; files under /proc, /sys
and the kernel's other pseudo file systems).  On such an input
the progress bar shows the bytes read, without a percentage.  -n, -o, --all
and --count also write the bytes read to an unlinked temporary file in $TMPDIR
(else /tmp), to read again what lies behind (the line of a match, its bytes,
the next search from the end of a match): memory stays bounded; the disk holds
what was read, less what lies before the current match with --all where the
file system can free it.  --all lists a pipe's matches as they are found,
except after a match the component cannot measure there (one that began more
than 4 KiB before the bytes that decided it): then the rest of the input is
first read into the temporary file.

Examples:
  rxsearch 'a+b' notes.txt           where the first "ab", "aab", ... begins
  rxsearch -t xaab 'a+b'             prints 2
  rxsearch -n 'main' prog.c          prints LINE:COLUMN
  rxsearch -o -t xaab 'a+b'          prints 2:aab
  rxsearch --all -o 'a+b' notes.txt  every match, POSITION:TEXT each
  rxsearch --count 'TODO' src.c      how many there are
  rxsearch -c 'Error' a.log b.log    a.log:POSITION and b.log:POSITION
  rxsearch -rl 'TODO' src            the files under src that hold TODO
  rxsearch -f finder.form a.txt      search a.txt with the form's pattern
  rxsearch -m QuoteChar=# 'C:\x#.'   with # quoting, \ is an ordinary character
  rxsearch -q '^#!' script && echo "starts with #!"
  rxsearch -e '-x' file              a PATTERN that starts with -

Exit status:
  0 when some input matched, 1 when none did, 2 on any error (even if another
  input matched), 130 when interrupted by Ctrl-C.  When the reader of standard
  output goes away (rxsearch ... | head -c0) the tool ends quietly, killed by
  SIGPIPE as grep is (a shell shows status 141).
)";
}

std::string VersionText() {
  // GetVersion is called on an object, so one is built just for this question and destroyed on
  // return. It gets no pattern and no input, and nothing is searched with it.
  const rx::TRegularExpression component(nullptr);
  // The first operand is made a std::string so that every + after it, taken from left to right,
  // appends to a string. Two plain character literals cannot be added, so dropping the conversion
  // could stop this from compiling. ToString turns the component's version into text before it is
  // appended.
  return std::string("rxsearch ") + RX_PROJECT_VERSION + "\nTRegularExpression " +
         component.GetVersion().ToString() + "\n";
}

}  // namespace rxsearch
