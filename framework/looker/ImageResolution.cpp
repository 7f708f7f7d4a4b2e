/*
 * Finds the physical size of one pixel, in millimetres along x and y, from the resolution recorded
 * in an image's header. ImagePixelSizeFromBytes picks PNG, BMP or JPEG by the leading signature
 * and hands the bytes to that format's parser. Each parser turns dots per unit into millimetres
 * through PerUnit. ReadImagePixelSize reads at most the first 64 KiB of a file and parses that. An
 * unknown format, a damaged header or a missing record gives no value.
 */
#include "framework/looker/ImageResolution.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The resolution lies before the pixel data in every format read here.
constexpr std::size_t kHeadBytes = 1 << 16;
constexpr double kMmPerMetre = 1000.0, kMmPerInch = 25.4, kMmPerCm = 10.0;

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t BigEndian16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::int32_t LittleEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                     (std::uint32_t{p[3]} << 24));
}

std::optional<std::array<double, 2>> PerUnit(double unitMm, double x, double y)
{
    // Zero, negative and NaN densities give no value; writing the test as !(x > 0.0) is what
    // catches NaN.
    if (!(x > 0.0) || !(y > 0.0)) return std::nullopt;
    // Millimetres per unit divided by dots per unit: 2835 pixels a metre gives 1000 / 2835, about
    // 0.353 mm.
    const std::array<double, 2> size{unitMm / x, unitMm / y};
    if (!std::isfinite(size[0]) || !std::isfinite(size[1])) return std::nullopt;
    return size;
}

std::optional<std::array<double, 2>> FromPng(const unsigned char* b, std::size_t n)
{
    // Chunks after the signature: length, type, data, CRC; pHYs comes before IDAT.
    std::size_t at = 8;
    while (at + 8 <= n) {
        const std::uint32_t length = BigEndian32(b + at);
        const unsigned char* type = b + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "pHYs", 4) == 0) {
            // pHYs holds 4-byte x and y densities and a 1-byte unit, 9 bytes in all.
            if (length < 9 || at + 8 + 9 > n) break;
            const unsigned char* data = b + at + 8;
            if (data[8] != 1) break;  // unit 0: aspect ratio only
            return PerUnit(kMmPerMetre, BigEndian32(data), BigEndian32(data + 4));
        }
        // A length beyond the buffer ends the walk before it can push the position past the end;
        // each chunk takes 12 bytes plus its data.
        if (length > n) break;
        at += 12 + std::size_t{length};
    }
    return std::nullopt;
}

std::optional<std::array<double, 2>> FromBmp(const unsigned char* b, std::size_t n)
{
    // The info header follows the 14-byte file header; pixels per metre at 24 and 28.
    if (n < 14 + 32 || LittleEndian32(b + 14) < 40) return std::nullopt;
    // The densities are signed, and negative ones give no value through PerUnit.
    return PerUnit(kMmPerMetre, LittleEndian32(b + 14 + 24), LittleEndian32(b + 14 + 28));
}

std::optional<std::array<double, 2>> FromJpeg(const unsigned char* b, std::size_t n)
{
    // Marker segments after SOI; the JFIF APP0 segment holds units and density.
    std::size_t at = 2;
    while (at + 4 <= n && b[at] == 0xFF) {
        const unsigned char marker = b[at + 1];
        const std::uint16_t length = BigEndian16(b + at + 2);
        // A segment length counts its own 2 bytes, so a length below 2 cannot be walked.
        if (marker == 0xDA || length < 2) break;  // start of scan: no header follows
        if (marker == 0xE0 && length >= 14 && at + 4 + 12 <= n && std::memcmp(b + at + 4, "JFIF\0", 5) == 0) {
            const unsigned char* data = b + at + 4;
            // In the JFIF data, byte 7 is the unit (1 inch, 2 centimetre, 0 aspect ratio only),
            // and bytes 8 and 10 hold the x and y densities.
            const int units = data[7];
            const double unitMm = units == 1 ? kMmPerInch : units == 2 ? kMmPerCm : 0.0;
            if (unitMm == 0.0) return std::nullopt;
            return PerUnit(unitMm, BigEndian16(data + 8), BigEndian16(data + 10));
        }
        // The next marker follows the 2 marker bytes and the span the length gives.
        at += 2 + std::size_t{length};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::array<double, 2>> ImagePixelSizeFromBytes(const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr) return std::nullopt;
    static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(bytes, kPng, 8) == 0) return FromPng(bytes, size);
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return FromBmp(bytes, size);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return FromJpeg(bytes, size);
    return std::nullopt;
}

std::optional<std::array<double, 2>> ReadImagePixelSize(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> head(kHeadBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // gcount is the number of bytes actually read, so a file shorter than 64 KiB is parsed as far
    // as it goes.
    return ImagePixelSizeFromBytes(head.data(), static_cast<std::size_t>(in.gcount()));
}
