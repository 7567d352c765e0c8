#pragma once
// UTC time texts for logs and records, and job ids. Each takes the clock to
// read; the program passes systemClock(), tests a FixedClock.

#include <string>

#include "core/util/clock.h"

namespace zlv::core {

// "%Y-%m-%dT%H:%M:%SZ", for example 2026-03-14T08:26:53Z.
std::string utcTimestampText(const Clock& clock = systemClock());
// "%Y-%m-%dT%H:%M:%S" + "." + three millisecond digits + "Z".
std::string utcTimestampMsText(const Clock& clock = systemClock());
// The UTC date "%Y%m%d" used in every dated log file name.
std::string utcDateStamp(const Clock& clock = systemClock());

// "job-" + Unix time in milliseconds + "-" + a process-wide counter (the
// first id of a process ends in "-1"). The time is read before the counter
// is taken.
std::string makeJobId(const Clock& clock = systemClock());

}  // namespace zlv::core
