// The arithmetic of one throughput sample, apart from the window: a counter
// difference as a figure of the interface's nominal speed, and the text of a
// scale label.
#pragma once
#include <cstdint>
#include <string>

namespace monitor {

// The traffic between two readings of a 32-bit octet counter, in units of
// `speedScale` octets (tenths of a percent of the nominal speed per 500 ms).
// Where the counter rose, each reading is divided on its own before the
// subtraction. Where it fell, it wrapped past 2^32: the difference is taken
// modulo 2^32 before dividing, so a wrap reads as the small figure it is and
// not as a spike to the top of the scale. Figures beyond the signed 32-bit
// range saturate. A divisor of 0 counts as 1.
std::int32_t ThroughputFigure(std::uint32_t counter, std::uint32_t lastCounter, std::uint32_t speedScale);

// A percentage with one decimal and a "%" sign ("12.5%"), always with a
// decimal point whatever locale the process runs in.
std::string PercentLabel(double percent);

}  // namespace monitor
