// What a sheet costs in film, how much of it the art covers, and how much
// film the gap fillers saved; plus the caption under the savings figure.
#pragma once

#include <optional>
#include <string>

namespace korvu {

struct FilmStatsInput {
  double widthIn = 0;
  double packedIn = 0;
  std::optional<double> paddedIn;  // none: the packed length is what is paid for
  double mainSqIn = 0;
  double fillerSqIn = 0;
  double rate = 0;  // film cost per foot
};

struct FilmStats {
  double cost = 0;
  double saved = 0;
  double util = 0;
  double utilMains = 0;
  double packedIn = 0;
  double paddedIn = 0;
};

FilmStats gangFilmStats_(const FilmStatsInput& in);

// "<count> extra pieces · <area> sq in", the area rounded half up.
std::string gangSavingsCaption_(double count, std::optional<double> areaSqIn);

}  // namespace korvu
