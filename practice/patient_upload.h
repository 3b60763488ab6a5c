// Marking a patient for the cloud, and starting the program patrelay, which sends that one patient at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/errors.h"

namespace practice {

using runtime::Context;

// --- The command line of patrelay: LOCATION REFERENCE T|F ---

// The three words for a patient: the trimmed location or "Empty" for a blank one, the trimmed reference, and "T" for
// a deletion or "F". Nothing when patrelay would refuse them: a location is "Empty" or up to 3 letters, digits and
// blanks, a reference 1 to 7 digits.
std::optional<std::vector<std::string>> patrelayWords(std::string_view location, std::string_view reference,
                                                      bool deletion);
// Whether the words are such a command line.
bool isPatrelayCommandLine(runtime::Words words);
// A word of a command line for a log: quoted, printable, and no longer than a good word needs.
std::string shownWord(std::string_view word);

// --- The upload trigger ---

// Marks the patient on which `vp` stands for upload (lupload on, sendcount 0, acked off, modiid one higher, modified
// now). Then, with `send` and the current location's AppSyncPat on, starts patrelay for the patient without waiting:
// the program file patrelay.exe or patrelay of the program folder, in that folder, with its three words as arguments
// and without QUORLEX_KEY in its environment (it reads the installation's key file). Words that patrelay would refuse,
// a missing program and a failed start are told, and the patient stays marked for the connector's upload batch.
// The row is locked for the marking, unless the caller holds its lock, which it then keeps. False, with nothing
// marked, when `vp` stands on no row or the row's lock does not come in 3 seconds (which is told).
// `vp` is selected afterwards.
bool updatepat(Context& ctx, bool deletion = false, bool send = true);

}  // namespace practice
