// The physical pixel size read from a picture file's head: the resolution
// fields of PNG, BMP and JPEG as written here byte by byte, and heads that
// record none or are cut short.
#include "framework/looker/ImageResolution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void PutBig32(Bytes& b, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}
void PutLittle32(Bytes& b, std::uint32_t v)
{
    for (int s = 0; s <= 24; s += 8) b.push_back(static_cast<unsigned char>(v >> s));
}

// A PNG head: signature, an IHDR chunk, then a pHYs chunk (unit 1 = metre)
// unless ppm is 0, then the start of IDAT.
Bytes Png(std::uint32_t ppmX, std::uint32_t ppmY, unsigned char unit = 1)
{
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutBig32(b, 13);
    for (char c : std::string("IHDR")) b.push_back(static_cast<unsigned char>(c));
    b.insert(b.end(), 13 + 4, 0);  // data and CRC
    if (ppmX != 0) {
        PutBig32(b, 9);
        for (char c : std::string("pHYs")) b.push_back(static_cast<unsigned char>(c));
        PutBig32(b, ppmX);
        PutBig32(b, ppmY);
        b.push_back(unit);
        b.insert(b.end(), 4, 0);  // CRC
    }
    PutBig32(b, 0);
    for (char c : std::string("IDAT")) b.push_back(static_cast<unsigned char>(c));
    return b;
}

// A BMP head with a 40-byte info header.
Bytes Bmp(std::int32_t ppmX, std::int32_t ppmY)
{
    Bytes b{'B', 'M'};
    b.insert(b.end(), 12, 0);
    PutLittle32(b, 40);
    b.insert(b.end(), 20, 0);  // width, height, planes, bits, compression, image size
    PutLittle32(b, static_cast<std::uint32_t>(ppmX));
    PutLittle32(b, static_cast<std::uint32_t>(ppmY));
    b.insert(b.end(), 8, 0);
    return b;
}

// A JPEG head: SOI, a JFIF APP0 segment with units and densities, then SOS.
Bytes Jpeg(unsigned char units, std::uint16_t dx, std::uint16_t dy)
{
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, units,
            static_cast<unsigned char>(dx >> 8), static_cast<unsigned char>(dx), static_cast<unsigned char>(dy >> 8),
            static_cast<unsigned char>(dy), 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x02};
    return b;
}

TEST(ImageResolution, ReadsThePixelSizeTheFileRecords)
{
    const struct {
        const char* label;
        Bytes bytes;
        std::optional<double> mmX, mmY;
    } rows[] = {
        {"PNG 100 dpi", Png(3937, 3937), 1000.0 / 3937, 1000.0 / 3937},
        {"PNG unequal", Png(2000, 4000), 0.5, 0.25},
        {"PNG aspect only", Png(3937, 3937, 0), std::nullopt, std::nullopt},
        {"PNG without pHYs", Png(0, 0), std::nullopt, std::nullopt},
        {"PNG zero density", Png(0, 5), std::nullopt, std::nullopt},
        {"BMP 3937 ppm", Bmp(3937, 3937), 1000.0 / 3937, 1000.0 / 3937},
        {"BMP none", Bmp(0, 0), std::nullopt, std::nullopt},
        {"BMP negative", Bmp(-3937, 3937), std::nullopt, std::nullopt},
        {"JPEG 100 dpi", Jpeg(1, 100, 100), 0.254, 0.254},
        {"JPEG 40 per cm", Jpeg(2, 40, 80), 0.25, 0.125},
        {"JPEG aspect only", Jpeg(0, 1, 1), std::nullopt, std::nullopt},
        {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto size = ImagePixelSizeFromBytes(row.bytes.data(), row.bytes.size());
        ASSERT_EQ(size.has_value(), row.mmX.has_value()) << row.label;
        if (!size) continue;
        EXPECT_NEAR((*size)[0], *row.mmX, 1e-12) << row.label;
        EXPECT_NEAR((*size)[1], *row.mmY, 1e-12) << row.label;
    }
}

// Every cut of a head that records a resolution gives the resolution or
// none, never a read past the bytes (checked by the sanitizer build).
TEST(ImageResolution, HeadsCutShortGiveNoneOrTheValue)
{
    for (const Bytes& whole : {Png(3937, 3937), Bmp(3937, 3937), Jpeg(1, 100, 100)}) {
        const auto full = ImagePixelSizeFromBytes(whole.data(), whole.size());
        ASSERT_TRUE(full.has_value());
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const auto size = ImagePixelSizeFromBytes(cut.data(), cut.size());
            if (size) {
                EXPECT_EQ(*size, *full) << n << " bytes";
            }
        }
    }
    EXPECT_FALSE(ImagePixelSizeFromBytes(nullptr, 10).has_value());
}

}  // namespace
