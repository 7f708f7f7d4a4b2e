// The scanner library's device layer: a backend of the input's making (the
// scan-mode and resolution options of any type, size and constraint, the
// frame's parameters with any format, depth, and sides to 65535, the samples
// in reads of any length up to the buffer given) behind the program's device
// class: the option readers and writers, the start, and ReadDib, whose packed
// bitmap the program's bitmap reader must read back at the frame's width.
#include "framework/looker/Dib.h"
#include "platform/scan/SaneDevice.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sane/saneopts.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The backend the input describes; the library's entry points below serve it.
struct FakeBackend {
    // Every entry point draws its decisions from this provider in call order, so an input replays
    // the same backend only while the device class makes the same calls.
    FuzzedDataProvider* in = nullptr;
    // Index 0 is the count option, 1 is the scan mode and 2 is the resolution.
    SANE_Option_Descriptor options[3]{};
    std::vector<std::string> modeNames;
    // Filled only after every name has been added to modeNames, so the c_str pointers are not
    // moved by later growth; the list ends with a null pointer.
    std::vector<SANE_String_Const> modeList;
    SANE_Range range{};
    // A SANE word list: the count first, then that many values.
    std::vector<SANE_Word> words;
    SANE_Parameters params{};
    // Its address serves as the SANE handle.
    int handle = 0;
};

// Set for the length of one input and cleared at its end; the entry points dereference it.
FakeBackend* gBackend = nullptr;

constexpr SANE_Value_Type kTypes[] = {SANE_TYPE_BOOL, SANE_TYPE_INT, SANE_TYPE_FIXED, SANE_TYPE_STRING,
                                      SANE_TYPE_BUTTON, SANE_TYPE_GROUP};
constexpr SANE_Frame kFrames[] = {SANE_FRAME_GRAY, SANE_FRAME_RGB, SANE_FRAME_RED, SANE_FRAME_GREEN, SANE_FRAME_BLUE};

// One draw in eight, the value 0, gives an I/O error. Once the input is exhausted, the provider
// returns the range's minimum, so every status from then on is an error.
SANE_Status StatusFrom(FuzzedDataProvider& in)
{
    return in.ConsumeIntegralInRange<int>(0, 7) == 0 ? SANE_STATUS_IO_ERROR : SANE_STATUS_GOOD;
}

void Describe(FakeBackend& b)
{
    FuzzedDataProvider& in = *b.in;
    SANE_Option_Descriptor& count = b.options[0];
    count.name = "";
    count.type = SANE_TYPE_INT;
    count.size = sizeof(SANE_Word);
    // Its value is never served, because sane_control_option answers option 0 with
    // SANE_STATUS_INVAL.
    count.cap = SANE_CAP_SOFT_DETECT;

    SANE_Option_Descriptor& mode = b.options[1];
    mode.name = SANE_NAME_SCAN_MODE;
    mode.type = kTypes[in.ConsumeIntegralInRange<int>(0, 5)];
    // A size of −1 or 0 is allowed, and for such a size sane_control_option writes nothing.
    mode.size = in.ConsumeIntegralInRange<SANE_Int>(-1, 64);
    mode.cap = in.ConsumeBool() ? SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT : SANE_CAP_INACTIVE;
    const int names = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < names; ++i) b.modeNames.push_back(in.ConsumeRandomLengthString(32));
    for (const std::string& s : b.modeNames) b.modeList.push_back(s.c_str());
    b.modeList.push_back(nullptr);
    mode.constraint_type = in.ConsumeBool() ? SANE_CONSTRAINT_STRING_LIST : SANE_CONSTRAINT_NONE;
    if (mode.constraint_type == SANE_CONSTRAINT_STRING_LIST) mode.constraint.string_list = b.modeList.data();

    SANE_Option_Descriptor& dpi = b.options[2];
    dpi.name = SANE_NAME_SCAN_RESOLUTION;
    dpi.type = kTypes[in.ConsumeIntegralInRange<int>(0, 5)];
    // Up to 8 bytes, which is two words.
    dpi.size = in.ConsumeIntegralInRange<SANE_Int>(0, 8);
    dpi.cap = in.ConsumeBool() ? SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT : SANE_CAP_INACTIVE;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        dpi.constraint_type = SANE_CONSTRAINT_RANGE;
        // Any words at all, including min above max and a zero or negative quant.
        b.range.min = in.ConsumeIntegral<SANE_Word>();
        b.range.max = in.ConsumeIntegral<SANE_Word>();
        b.range.quant = in.ConsumeIntegral<SANE_Word>();
        dpi.constraint.range = &b.range;
        break;
    case 1: {
        dpi.constraint_type = SANE_CONSTRAINT_WORD_LIST;
        const int n = in.ConsumeIntegralInRange<int>(0, 4);
        b.words.push_back(n);
        for (int i = 0; i < n; ++i) b.words.push_back(in.ConsumeIntegral<SANE_Word>());
        dpi.constraint.word_list = b.words.data();
        break;
    }
    default:
        dpi.constraint_type = SANE_CONSTRAINT_NONE;
    }

    // Any depth and sides to the largest the protocol's readers take.
    SANE_Parameters& p = b.params;
    p.format = kFrames[in.ConsumeIntegralInRange<int>(0, 4)];
    p.last_frame = in.ConsumeBool() ? SANE_TRUE : SANE_FALSE;
    // Half the time the depth is 8, 1 or 16; otherwise it is any integer.
    p.depth = in.ConsumeBool() ? (in.ConsumeBool() ? 8 : (in.ConsumeBool() ? 1 : 16)) : in.ConsumeIntegral<SANE_Int>();
    p.pixels_per_line = in.ConsumeIntegralInRange<SANE_Int>(-1, 65535);
    p.lines = in.ConsumeIntegralInRange<SANE_Int>(-1, 65535);
    // The derived value is ceil(pixels·channels·depth / 8), computed in 64 bits with depth at
    // least 1. For example, 100 RGB pixels at depth 8 give (2400 + 7) / 8 = 300, and 10 gray
    // pixels at depth 1 give 2.
    p.bytes_per_line = in.ConsumeBool() ? in.ConsumeIntegral<SANE_Int>()
                                        : static_cast<SANE_Int>((static_cast<std::int64_t>(p.pixels_per_line) *
                                                                     (p.format == SANE_FRAME_RGB ? 3 : 1) *
                                                                     std::max(p.depth, 1) + 7) / 8);
}

}  // namespace

extern "C" {

// Any device name opens, always onto the same handle.
SANE_Status sane_open(SANE_String_Const, SANE_Handle* handle)
{
    *handle = &gBackend->handle;
    return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle) {}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int option)
{
    return option >= 0 && option < 3 ? &gBackend->options[option] : nullptr;
}

// Each call draws a status. Only a successful get of an option with positive size writes anything,
// and a set changes nothing, so a later get reads fresh input bytes.
SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int*)
{
    FuzzedDataProvider& in = *gBackend->in;
    if (option < 1 || option > 2) return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor& d = gBackend->options[option];
    const SANE_Status status = StatusFrom(in);
    if (action != SANE_ACTION_GET_VALUE || status != SANE_STATUS_GOOD || d.size <= 0) return status;
    // A value of the option's size at most, as the protocol has the backend write.
    std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(d.size));
    if (d.type == SANE_TYPE_STRING) {
        // A string is padded to the full size with its last byte zeroed; for example, size 5 and
        // the bytes "ab" give "ab\0\0\0".
        bytes.resize(static_cast<std::size_t>(d.size));
        bytes.back() = 0;
    }
    // The guard keeps memcpy from receiving the data pointer of an empty vector.
    if (!bytes.empty()) std::memcpy(value, bytes.data(), bytes.size());
    return status;
}

SANE_Status sane_start(SANE_Handle) { return StatusFrom(*gBackend->in); }

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* params)
{
    *params = gBackend->params;
    // The parameters are copied out even when the drawn status is an error.
    return StatusFrom(*gBackend->in);
}

SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length)
{
    FuzzedDataProvider& in = *gBackend->in;
    *length = 0;
    if (in.remaining_bytes() == 0) return SANE_STATUS_EOF;
    if (in.ConsumeIntegralInRange<int>(0, 63) == 0) return SANE_STATUS_IO_ERROR;
    // A good read may deliver anywhere from 0 bytes up to the buffer's size.
    const std::size_t want = in.ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(max_length));
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(want);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    *length = static_cast<SANE_Int>(bytes.size());
    return SANE_STATUS_GOOD;
}

void sane_cancel(SANE_Handle) {}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    FakeBackend backend;
    backend.in = &in;
    // Set before any device call, because the library entry points reach the backend only through
    // it.
    gBackend = &backend;
    Describe(backend);
    twainsane::SaneDevice device("fuzz");
    const std::vector<std::string> modes = device.Modes();
    (void)device.Mode();
    (void)device.SetMode(modes.empty() ? std::string("Gray") : modes.back());
    (void)device.ResolutionRange();
    (void)device.SetResolution(device.Resolution());
    if (device.Start()) {
        const SANE_Parameters p = device.Parameters();
        if (const auto dib = device.ReadDib()) {
            CDib* read = new CDib;
            // Frames wider than CDib::kMaxSide are only created and released. Any narrower bitmap
            // must read back with exactly the frame's width, or the run aborts.
            const bool wide = p.pixels_per_line > CDib::kMaxSide;
            if (!wide && (!read->CreateFromPackedDib(dib->data(), dib->size()) || read->GetWidth() != p.pixels_per_line))
                std::abort();
            read->Release();
        }
    }
    gBackend = nullptr;
    return 0;
}
