// The copies that a spectacle job keeps of its patient, lenses, frame and bill, refreshed on every update, and the
// frame photos of older releases moved out of the frame table into picture files.
#pragma once

#include <string>
#include <string_view>

#include "updater/run_state.h"

namespace updater {

// Every job's patient name, lens descriptions, frame details, cost price, price without GST and bill date.
void upsp(runtime::Context& ctx, RunState& run);

// Writes each frame photo of vFrame to FramePhoto\ and empties the field; a photo that cannot be written stays.
void vfrphotoextract(runtime::Context& ctx, RunState& run);

// The picture file name of a frame: location and "-" (none for a blank location), frame number, "_", record number and
// ".jpg", every character but letters, digits, blanks, "-" and "_" made "_".
std::string framePhotoName(std::string_view location, std::string_view frameNumber, uint32_t recno);

}  // namespace updater
