/*
 * Turns sheet areas and lengths into cost and coverage; a figure whose rate or divisor is not
 * positive stays 0.
 */
#include "film_stats.h"

#include "checks.h"

namespace korvu {

FilmStats gangFilmStats_(const FilmStatsInput& in) {
  FilmStats out;
  out.packedIn = in.packedIn;
  out.paddedIn = in.paddedIn.value_or(in.packedIn);
  const double sheetArea = in.widthIn * in.packedIn;
  if (in.rate > 0) out.cost = out.paddedIn / 12 * in.rate;
  // Film the fillers would take at the mains' density: 200 sq in beside 400 on 60 in gives 30 in,
  // or 2.5 ft.
  if (in.rate > 0 && in.fillerSqIn > 0 && in.mainSqIn > 0 && in.packedIn > 0)
    out.saved = in.fillerSqIn * in.packedIn / in.mainSqIn / 12 * in.rate;
  if (sheetArea > 0) {
    out.util = (in.mainSqIn + in.fillerSqIn) / sheetArea;
    out.utilMains = in.mainSqIn / sheetArea;
  }
  return out;
}

std::string gangSavingsCaption_(double count, std::optional<double> areaSqIn) {
  return shortNumber(count) + " extra pieces \u00B7 " + shortNumber(roundHalfUp(areaSqIn.value_or(0))) + " sq in";
}

}  // namespace korvu
