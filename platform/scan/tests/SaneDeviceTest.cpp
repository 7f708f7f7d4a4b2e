// The device layer over a backend of the test's making (the scanner library's
// entry points are defined here): a frame whose announced size no data
// follows is read with memory bounded by the data that came; an option of
// several words is read and written whole.
#include "platform/scan/SaneDevice.h"

#include <gtest/gtest.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The largest single allocation while counting is on.
std::atomic<bool> gCounting{false};
std::atomic<std::size_t> gLargest{0};

struct Backend {
    // Option 1: the resolution, as many words as its size holds.
    SANE_Option_Descriptor options[2]{};
    std::vector<SANE_Word> resolution;
    SANE_Parameters params{};
    std::vector<SANE_Byte> samples;
    std::size_t sent = 0;
    int handle = 0;
    // Options refused while a scan runs, as some backends do.
    bool busyWhileScanning = false;
    bool scanning = false;
};
Backend gBackend;

}  // namespace

void* operator new(std::size_t size)
{
    if (gCounting) {
        std::size_t seen = gLargest;
        while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

extern "C" {

SANE_Status sane_open(SANE_String_Const, SANE_Handle* handle)
{
    *handle = &gBackend.handle;
    return SANE_STATUS_GOOD;
}
void sane_close(SANE_Handle) {}
const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int option)
{
    return option >= 0 && option < 2 && gBackend.options[option].name != nullptr ? &gBackend.options[option] : nullptr;
}
// The protocol's backend reads and writes the option's whole size.
SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int*)
{
    if (option != 1 || gBackend.options[1].name == nullptr) return SANE_STATUS_INVAL;
    if (gBackend.busyWhileScanning && gBackend.scanning) return SANE_STATUS_DEVICE_BUSY;
    const std::size_t bytes = static_cast<std::size_t>(gBackend.options[1].size);
    if (action == SANE_ACTION_GET_VALUE) std::memcpy(value, gBackend.resolution.data(), bytes);
    else if (action == SANE_ACTION_SET_VALUE) std::memcpy(gBackend.resolution.data(), value, bytes);
    else return SANE_STATUS_INVAL;
    return SANE_STATUS_GOOD;
}
SANE_Status sane_start(SANE_Handle)
{
    gBackend.sent = 0;
    gBackend.scanning = true;
    return SANE_STATUS_GOOD;
}
SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* params)
{
    *params = gBackend.params;
    return SANE_STATUS_GOOD;
}
SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length)
{
    const std::size_t n = std::min(static_cast<std::size_t>(max_length), gBackend.samples.size() - gBackend.sent);
    *length = static_cast<SANE_Int>(n);
    if (n == 0) return SANE_STATUS_EOF;
    std::memcpy(data, gBackend.samples.data() + gBackend.sent, n);
    gBackend.sent += n;
    return SANE_STATUS_GOOD;
}
void sane_cancel(SANE_Handle) { gBackend.scanning = false; }

}  // extern "C"

// Found by fuzzing the device layer: the reader reserved the announced frame
// (up to 2 GB) before a sample came. A frame the backend announces at the
// largest sides and ends after one line gives that line, and no allocation
// exceeds the 16 MB the reader may reserve ahead plus the line's bitmap.
TEST(SaneDevice, AnnouncedFrameSizeReservesNoMoreThanTheDataNeeds)
{
    struct Row {
        const char* label;
        SANE_Frame format;
        SANE_Int depth;
        int samplesPerPixel;
    };
    const Row rows[] = {
        {"colour, 16 bits", SANE_FRAME_RGB, 16, 3},
        {"grey, 8 bits", SANE_FRAME_GRAY, 8, 1},
    };
    constexpr SANE_Int kSide = 65535;
    constexpr std::size_t kBound = (std::size_t{1} << 24) + (std::size_t{1} << 20);
    for (const Row& row : rows) {
        gBackend.params.format = row.format;
        gBackend.params.last_frame = SANE_TRUE;
        gBackend.params.depth = row.depth;
        gBackend.params.pixels_per_line = kSide;
        gBackend.params.lines = kSide;
        gBackend.params.bytes_per_line = kSide * row.samplesPerPixel * row.depth / 8;
        gBackend.samples.assign(static_cast<std::size_t>(gBackend.params.bytes_per_line), 0x80);
        twainsane::SaneDevice device("fake");
        ASSERT_TRUE(device.Start()) << row.label;
        gLargest = 0;
        gCounting = true;
        const auto dib = device.ReadDib();
        gCounting = false;
        ASSERT_TRUE(dib.has_value()) << row.label;
        std::int32_t width = 0, height = 0;
        std::memcpy(&width, dib->data() + 4, 4);
        std::memcpy(&height, dib->data() + 8, 4);
        EXPECT_EQ(width, kSide) << row.label;
        EXPECT_EQ(std::abs(height), 1) << row.label;
        EXPECT_LE(gLargest.load(), kBound) << row.label;
    }
}

// Found by fuzzing the device layer: a resolution option of two words (one
// for each direction) was read into, and written from, a single word.
TEST(SaneDevice, ResolutionOfSeveralWordsReadsTheFirstAndSetsThemAll)
{
    struct Row {
        const char* label;
        SANE_Value_Type type;
        int words;
    };
    const Row rows[] = {
        {"one integer", SANE_TYPE_INT, 1},
        {"two integers", SANE_TYPE_INT, 2},
        {"three fixed", SANE_TYPE_FIXED, 3},
    };
    for (const Row& row : rows) {
        gBackend.options[0].name = "";
        gBackend.options[0].type = SANE_TYPE_INT;
        gBackend.options[0].size = sizeof(SANE_Word);
        SANE_Option_Descriptor& d = gBackend.options[1];
        d.name = SANE_NAME_SCAN_RESOLUTION;
        d.type = row.type;
        d.size = static_cast<SANE_Int>(row.words * sizeof(SANE_Word));
        d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
        d.constraint_type = SANE_CONSTRAINT_NONE;
        const auto word = [&row](int dpi) { return row.type == SANE_TYPE_FIXED ? SANE_FIX(dpi) : dpi; };
        gBackend.resolution.assign(static_cast<std::size_t>(row.words), word(150));
        gBackend.resolution[0] = word(300);
        {
            twainsane::SaneDevice device("fake");
            EXPECT_EQ(device.Resolution(), 300) << row.label;
            ASSERT_TRUE(device.SetResolution(600)) << row.label;
        }
        EXPECT_EQ(gBackend.resolution, std::vector<SANE_Word>(static_cast<std::size_t>(row.words), word(600))) << row.label;
    }
    gBackend.options[0] = gBackend.options[1] = SANE_Option_Descriptor{};
}

// Found by fuzzing the device layer: a fixed-point resolution read back as
// 32768 (the largest fixed word rounded) was set by multiplying it out of int
// range. A resolution a fixed word cannot hold is refused, the option left
// as it was; an integer option takes it.
TEST(SaneDevice, ResolutionBeyondAFixedWordIsRefused)
{
    struct Row {
        const char* label;
        SANE_Value_Type type;
        int dpi;
        bool taken;
    };
    const Row rows[] = {
        {"fixed, largest whole number", SANE_TYPE_FIXED, 32767, true},
        {"fixed, one beyond", SANE_TYPE_FIXED, 32768, false},
        {"fixed, far beyond", SANE_TYPE_FIXED, 2147483647, false},
        {"fixed, far below", SANE_TYPE_FIXED, -2147483647 - 1, false},
        {"integer, beyond a fixed word", SANE_TYPE_INT, 40000, true},
    };
    for (const Row& row : rows) {
        gBackend.options[0].name = "";
        gBackend.options[0].type = SANE_TYPE_INT;
        gBackend.options[0].size = sizeof(SANE_Word);
        SANE_Option_Descriptor& d = gBackend.options[1];
        d.name = SANE_NAME_SCAN_RESOLUTION;
        d.type = row.type;
        d.size = sizeof(SANE_Word);
        d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
        d.constraint_type = SANE_CONSTRAINT_NONE;
        const SANE_Word before = row.type == SANE_TYPE_FIXED ? SANE_FIX(300) : 300;
        gBackend.resolution.assign(1, before);
        {
            twainsane::SaneDevice device("fake");
            EXPECT_EQ(device.SetResolution(row.dpi), row.taken) << row.label;
        }
        const SANE_Word after = !row.taken ? before : row.type == SANE_TYPE_FIXED ? SANE_FIX(row.dpi) : row.dpi;
        EXPECT_EQ(gBackend.resolution, std::vector<SANE_Word>(1, after)) << row.label;
    }
    gBackend.options[0] = gBackend.options[1] = SANE_Option_Descriptor{};
}

// Found by fuzzing the device layer: a scan-mode option of no size (or a
// negative one) sized the value buffer from it.
TEST(SaneDevice, ModeOptionWithoutSizeRefusesTheMode)
{
    for (const SANE_Int size : {0, -1}) {
        gBackend.options[0].name = "";
        gBackend.options[0].type = SANE_TYPE_INT;
        gBackend.options[0].size = sizeof(SANE_Word);
        SANE_Option_Descriptor& d = gBackend.options[1];
        d = SANE_Option_Descriptor{};
        d.name = SANE_NAME_SCAN_MODE;
        d.type = SANE_TYPE_STRING;
        d.size = size;
        d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
        twainsane::SaneDevice device("fake");
        EXPECT_FALSE(device.SetMode("Gray")) << "size " << size;
        EXPECT_EQ(device.Mode(), "") << "size " << size;
    }
    gBackend.options[0] = gBackend.options[1] = SANE_Option_Descriptor{};
}

// Found scanning with SANE's test backend: a backend that refuses to read
// options while it scans made the running scan report no resolution, so the
// picture's bitmap said 0 pixels a metre and the picture was placed at one
// millimetre a pixel. The scan keeps the resolution it started with.
TEST(SaneDevice, RunningScanReportsTheResolutionItStartedWith)
{
    gBackend.options[0].name = "";
    gBackend.options[0].type = SANE_TYPE_INT;
    gBackend.options[0].size = sizeof(SANE_Word);
    SANE_Option_Descriptor& d = gBackend.options[1];
    d = SANE_Option_Descriptor{};
    d.name = SANE_NAME_SCAN_RESOLUTION;
    d.type = SANE_TYPE_INT;
    d.size = sizeof(SANE_Word);
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    gBackend.resolution = {300};
    gBackend.busyWhileScanning = true;
    gBackend.params.format = SANE_FRAME_GRAY;
    gBackend.params.last_frame = SANE_TRUE;
    gBackend.params.depth = 8;
    gBackend.params.pixels_per_line = 4;
    gBackend.params.lines = 2;
    gBackend.params.bytes_per_line = 4;
    gBackend.samples.assign(8, 0x40);
    {
        twainsane::SaneDevice device("fake");
        ASSERT_TRUE(device.Start());
        EXPECT_EQ(device.Resolution(), 300);
        const auto dib = device.ReadDib();
        ASSERT_TRUE(dib.has_value());
        std::int32_t perMetreX = 0, perMetreY = 0;
        std::memcpy(&perMetreX, dib->data() + 24, 4);
        std::memcpy(&perMetreY, dib->data() + 28, 4);
        // 300 dots an inch, 0.0254 m an inch.
        EXPECT_EQ(perMetreX, 11811);
        EXPECT_EQ(perMetreY, 11811);
        EXPECT_EQ(device.Resolution(), 300) << "after the scan, read from the backend again";
    }
    gBackend.busyWhileScanning = false;
    gBackend.options[0] = gBackend.options[1] = SANE_Option_Descriptor{};
}
