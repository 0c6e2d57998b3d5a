// -r and -R: the regular files under the directories among the inputs.
//
// Each directory named on the command line is replaced, in place, by the
// regular files below it, depth first, the entries of every directory in
// byte order of their names.  Symbolic links met on the way are skipped
// under -r and followed under -R (a directory reached twice, through a
// loop of links, is listed once); a link named on the command line is
// always followed.  Anything else that is neither a regular file nor a
// directory (a FIFO, a socket, a device) is skipped.  A directory that
// cannot be listed becomes an input that fails with "PATH: reason", so the
// message comes in its place and the rest is still searched.  The walk is
// a loop over an explicit stack, so a deep tree cannot exhaust the call
// stack.
#pragma once

#include <vector>

#include "CommandLine.h"

namespace rxsearch {

/// The inputs with every directory replaced by the files under it (with
/// `recursion` other than kNone; otherwise returned as they are).  With
/// `working_directory` the single input "." names its files without a
/// leading "./".  `walked` tells whether some directory was listed.
std::vector<Input> ExpandInputs(std::vector<Input> inputs, Recursion recursion,
                                bool working_directory, bool& walked);

}  // namespace rxsearch
