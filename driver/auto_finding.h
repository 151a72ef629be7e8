// What the "Auto" protocol found on a line, and how its last-error texts
// say it: what was found, even after a weighing that read a weight, and
// code 14 when no scale was found or two dialects read its bytes alike.
// Pure.
#pragma once

#include <optional>
#include <string>

#include "driver/dialect.h"
#include "driver/identification_plan.h"
#include "driver/weighing_outcome.h"
#include "platform/line_settings.h"

namespace corvane::driver {

struct AutoFinding {
  platform::LineSettings line;
  // A scale on the network: no line settings were found, only the
  // dialect.
  bool network = false;
  bool dtrOn = false;  // the line stayed silent until DTR was raised
  const Dialect* dialect = &DefaultDialect();
};

// What identified the scale in `record`, when one dialect alone reads it.
std::optional<AutoFinding> FindingOf(const IdentificationRecord& record,
                                     bool network);

// `Auto: 4800 8N1, "ST,GS" (identified in 0.16 s)`, with ", DTR On" after
// the line where DTR had to be raised and no line on the network; a
// finding kept from an earlier weighing says `(found before)` instead of
// the time.
std::string AutoFoundText(const AutoFinding& found,
                          std::optional<double> identifiedSeconds);

// Code 14 and its text for an identification that found no scale, or two
// dialects reading the same bytes, on the line `where` names (its
// dialect "Auto", its timeout the weighing's): `Port 4 (Auto): no scale
// found at 12 line settings, listened to and polled, in 4.2 s; no bytes
// at any setting: check the cable and the scale's power`.
WeighingVerdict AutoFoundNoScale(const WeighingEvidence& where,
                                 const IdentificationRecord& record,
                                 const IdentifyOptions& options);

}  // namespace corvane::driver
