#pragma once
// Reading of picture files through Qt's image readers (BMP, JPEG, GIF and PNG
// built in; TIFF with the image-format plug-ins installed). Files of any other
// kind (picked by their content, whatever the name) are not read.

#include "platform/core/WinString.h"
#include "platform/core/WinTypes.h"

#include <vector>

// The first image of the file as width x height pixels of 4 bytes (blue, green,
// red, alpha), top row first. FALSE, with the outputs untouched, when the file
// cannot be read, is no BMP, JPEG, GIF, PNG or TIFF, has no image or is larger
// than maxSide in either direction.
BOOL AfxReadImageFile(const CString& path, int& width, int& height, std::vector<BYTE>& bgra, int maxSide);
