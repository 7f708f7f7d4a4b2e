// Scanned frames: the scanner library's parameters (from the first 17 bytes)
// and samples (the rest) made into a packed bitmap, with any depth and sides
// to 65535, which the program's bitmap reader must then read back at the
// same size.
#include "framework/looker/Dib.h"
#include "platform/scan/DibFrame.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 17) return 0;
    twainsane::FrameLayout layout;
    layout.rgb = (data[0] & 1) != 0;
    // The usual depths most of the time, any the protocol's integer holds otherwise.
    static const int depths[] = {1, 8, 16, 4};
    std::int32_t words[4];
    std::memcpy(words, data + 1, sizeof words);
    layout.depth = (data[0] & 8) != 0 ? words[3] : depths[(data[0] >> 1) & 3];
    // Sides to the largest the protocol's readers take (lines -1: as many as
    // the data holds); the bytes of a line as the backend says.
    layout.pixelsPerLine = static_cast<int>(static_cast<std::uint32_t>(words[0]) % 65536);
    layout.bytesPerLine = words[1];
    layout.lines = static_cast<int>(static_cast<std::uint32_t>(words[2]) % 65537) - 1;
    const auto dib = twainsane::MakePackedDib(layout, data + 17, size - 17, 300);
    if (!dib) return 0;
    CDib* read = new CDib;
    const bool ok = layout.pixelsPerLine <= CDib::kMaxSide && read->CreateFromPackedDib(dib->data(), dib->size());
    if (layout.pixelsPerLine <= CDib::kMaxSide && (!ok || read->GetWidth() != layout.pixelsPerLine)) std::abort();
    read->Release();
    return 0;
}
