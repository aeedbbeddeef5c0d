// Decoded images, trim boxes and alpha statistics as the page holds them:
// {w, h, depth, px, dpi, icc, srgb, color}, px a Uint8Array (depth 8) or a
// Uint16Array (depth 16) and icc a Uint8Array or null.
#pragma once

#include <optional>

#include "abi.h"
#include "alpha_stats.h"
#include "image.h"

namespace korvu::wasm {

// The image a page record describes (its samples copied in), or a failure
// when the record is not a whole image.
Result<Image> imageFromJson(const Call& c, const Json& j);
// The record of an image; its samples and icc move into the reply.
Json imageToJson(Call& c, Image&& img);
// Writes an image's samples back over the page array they came from.
void samplesBack(Call& c, const Json& j, const Image& img);

Json boxToJson(const std::optional<PixelBox>& box);
Json statsToJson(const AlphaStats& s);

// An optional faint level: absent (or not a number) means the default.
std::optional<double> faintArg(const Json& j);

}  // namespace korvu::wasm
