// The physical size of a picture file's pixels, as the file records it: the
// PNG pHYs chunk (pixels per metre), the BMP header's pixels per metre and the
// JPEG JFIF density (per inch or per centimetre). Other formats, and files
// that record no resolution (or only an aspect ratio), give none.
#pragma once

#include "platform/core/WinString.h"

#include <array>
#include <cstddef>
#include <optional>

// Millimetres per pixel in x and y, each positive and finite; none when the
// file records no resolution or cannot be read.
std::optional<std::array<double, 2>> ReadImagePixelSize(const CString& path);
// The same from the file's first bytes (the resolution lies in its head).
std::optional<std::array<double, 2>> ImagePixelSizeFromBytes(const unsigned char* bytes, std::size_t size);
