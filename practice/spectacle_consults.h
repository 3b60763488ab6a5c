// Spectacle consults: the finder of a consult, and the notes of a patient's earlier ones.
#pragma once

#include <string>
#include <string_view>

namespace runtime {
class Context;
}

namespace practice {

using runtime::Context;

// `vcsp` on the spectacle consult of that reference (given at its full width) at the location.
bool vvcsplocate(Context& ctx, std::string_view location, std::string_view reference);

// The newest note of a kind ("pupil", "ophth" or "biomcr") among the patient's spectacle consults; empty when none.
std::string vPupilPrev(Context& ctx, std::string_view patient, std::string_view kind);

}  // namespace practice
