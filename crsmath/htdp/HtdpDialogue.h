// The question-and-answer session of the htdp console program: a main menu,
// then (option 4) the output file, the two frames, the two epochs and the
// points, each transformed between frames and epochs by the crustal-motion
// model and written to the output file in the layout that callers read back.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace htdp {

// Opens the named output file, or returns null when it cannot be written.
using OutputOpener = std::function<std::unique_ptr<std::ostream>(const std::string& name)>;

// Runs the session on the answers of in, writing prompts and messages to
// out; 0 when it ended at the main menu's exit, 1 when the answers ran out
// or an output file could not be written.
int runDialogue(std::istream& in, std::ostream& out, const OutputOpener& openOutput);

// Menu number of a frame (1..24, several numbers may name one frame) to the
// model's frame code; 0 for an unknown number.
int frameOfMenuNumber(int number);

}  // namespace htdp
