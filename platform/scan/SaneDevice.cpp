/*
 * Wraps one opened scanner-library device handle. It finds active options by name, reads and sets
 * the scan mode and resolution, and runs one scan from start to a packed bitmap. Start records the
 * resolution and the frame parameters. ReadDib then reads samples until the end of the data,
 * cancels the scan, and builds the bitmap through MakePackedDib. While m_bScanning is set, the
 * setters refuse and Resolution returns the value captured at Start. With a handle that failed to
 * open, queries and setters return empty, zero or false.
 */
#include "platform/scan/SaneDevice.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace twainsane {

namespace {

// A frame larger than this is not read (4 GB of samples would not fit a bitmap).
constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 31;
// The most reserved ahead from the size a backend announces; a larger frame
// grows as its samples arrive, so an announced size no data follows costs nothing.
constexpr std::size_t kMaxReservedBytes = std::size_t{1} << 24;

// A value buffer of the option's whole size: an option may hold several words
// (a resolution for each direction), all of which the backend reads or writes.
std::vector<SANE_Word> OptionWords(const SANE_Option_Descriptor& d)
{
    // Rounds up to whole words: a size of 8 gives 2 words, and so does 6.
    return std::vector<SANE_Word>((static_cast<std::size_t>(d.size) + sizeof(SANE_Word) - 1) / sizeof(SANE_Word), 0);
}

}  // namespace

SaneDevice::SaneDevice(const std::string& name)
{
    // On failure the handle stays null and the destructor does nothing.
    if (sane_open(name.c_str(), &m_handle) != SANE_STATUS_GOOD) m_handle = nullptr;
}

SaneDevice::~SaneDevice()
{
    if (m_handle == nullptr) return;
    // Cancel comes before close so that a running scan is stopped first.
    Cancel();
    sane_close(m_handle);
}

int SaneDevice::FindOption(const char* name) const
{
    if (m_handle == nullptr) return -1;
    // Option 0 is the library's option count, so the search starts at 1. It ends at the first null
    // descriptor and returns the first active match.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, i);
        if (d == nullptr) return -1;
        if (d->name != nullptr && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
}

std::vector<std::string> SaneDevice::Modes() const
{
    std::vector<std::string> modes;
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0) return modes;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    // Modes come only from a string-list constraint, which ends at a null pointer.
    if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; *s != nullptr; ++s) modes.emplace_back(*s);
    return modes;
}

std::string SaneDevice::Mode() const
{
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0) return {};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    if (d->type != SANE_TYPE_STRING || d->size <= 0) return {};
    // One byte more than the option's size keeps the string terminated even when the backend fills
    // every byte.
    std::vector<char> value(static_cast<std::size_t>(d->size) + 1, '\0');
    if (sane_control_option(m_handle, opt, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD) return {};
    return std::string(value.data());
}

bool SaneDevice::SetMode(const std::string& mode)
{
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0 || m_bScanning) return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    // The mode must fit with its terminator: a size of 8 takes at most 7 characters.
    if (d->type != SANE_TYPE_STRING || d->size <= 0 || mode.size() >= static_cast<std::size_t>(d->size)) return false;
    std::vector<char> value(static_cast<std::size_t>(d->size), '\0');
    std::memcpy(value.data(), mode.c_str(), mode.size());
    return sane_control_option(m_handle, opt, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
}

std::pair<int, int> SaneDevice::ResolutionRange() const
{
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0) return {0, 0};
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    // A fixed word is cut toward zero here (75.5 gives 75), while Resolution rounds it.
    auto toInt = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? static_cast<int>(SANE_UNFIX(w)) : w; };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE)
        return {toInt(d->constraint.range->min), toInt(d->constraint.range->max)};
    // Element 0 is the count and the first and last listed values are taken: {3, 75, 150, 300}
    // gives (75, 300).
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list[0] > 0)
        return {toInt(d->constraint.word_list[1]), toInt(d->constraint.word_list[d->constraint.word_list[0]])};
    // Without a range or list, the current value is both ends.
    const int now = Resolution();
    return {now, now};
}

int SaneDevice::Resolution() const
{
    if (m_bScanning) return m_nScanResolution;
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0) return 0;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    if (d->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return 0;
    std::vector<SANE_Word> words = OptionWords(*d);
    if (sane_control_option(m_handle, opt, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD) return 0;
    // Only the first word is returned: [300, 150] gives 300.
    return d->type == SANE_TYPE_FIXED ? static_cast<int>(std::lround(SANE_UNFIX(words[0]))) : words[0];
}

bool SaneDevice::SetResolution(int dpi)
{
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0 || m_bScanning) return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(m_handle, opt);
    if (d->size < static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
    // A fixed-point word holds whole numbers from -32768 to 32767 only.
    const bool fixed = d->type == SANE_TYPE_FIXED;
    // SANE_FIX multiplies by 65536, so 32768 would already reach 2^31, beyond int.
    if (fixed && (dpi < -32768 || dpi > 32767)) return false;
    std::vector<SANE_Word> words = OptionWords(*d);
    // Every word is written, so each direction gets the same value.
    std::fill(words.begin(), words.end(), fixed ? SANE_FIX(dpi) : dpi);
    return sane_control_option(m_handle, opt, SANE_ACTION_SET_VALUE, words.data(), nullptr) == SANE_STATUS_GOOD;
}

bool SaneDevice::Start()
{
    if (m_handle == nullptr) return false;
    if (m_bScanning) return true;
    // Captured before sane_start because a backend may refuse option reads while it scans.
    m_nScanResolution = Resolution();
    if (sane_start(m_handle) != SANE_STATUS_GOOD) {
        // m_bScanning is still false here, so Cancel would skip this call.
        sane_cancel(m_handle);
        return false;
    }
    // Set before the parameters are read, so the Cancel below reaches sane_cancel.
    m_bScanning = true;
    if (sane_get_parameters(m_handle, &m_params) != SANE_STATUS_GOOD) {
        Cancel();
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> SaneDevice::ReadDib()
{
    if (!m_bScanning) return std::nullopt;
    const SANE_Parameters p = m_params;
    // Frames sent in several passes, or in any other format, are refused.
    if (!p.last_frame || (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)) {
        Cancel();
        return std::nullopt;
    }
    std::vector<std::uint8_t> data;
    if (p.lines > 0 && p.bytes_per_line > 0)
        data.reserve(std::min(kMaxReservedBytes, static_cast<std::size_t>(p.lines) * p.bytes_per_line));
    SANE_Byte buffer[32768];
    SANE_Status status = SANE_STATUS_GOOD;
    while (status == SANE_STATUS_GOOD) {
        SANE_Int got = 0;
        status = sane_read(m_handle, buffer, sizeof buffer, &got);
        // A good status with no bytes just reads again; only a status other than good ends the
        // loop, and end of data is the normal end.
        if (status == SANE_STATUS_GOOD && got > 0) {
            // Growing past 2 GB ends the read as out of memory and yields nothing.
            if (data.size() + static_cast<std::size_t>(got) > kMaxFrameBytes) status = SANE_STATUS_NO_MEM;
            else data.insert(data.end(), buffer, buffer + got);
        }
    }
    // Cancel runs on every path after the loop, so the Resolution call below asks the backend
    // again rather than using the captured value.
    Cancel();
    if (status != SANE_STATUS_EOF) return std::nullopt;
    FrameLayout layout;
    layout.rgb = p.format == SANE_FRAME_RGB;
    layout.depth = p.depth;
    layout.pixelsPerLine = p.pixels_per_line;
    layout.bytesPerLine = p.bytes_per_line;
    layout.lines = p.lines;
    return MakePackedDib(layout, data.data(), data.size(), Resolution());
}

void SaneDevice::Cancel()
{
    // The flag is cleared either way, so a second call issues no further sane_cancel.
    if (m_handle != nullptr && m_bScanning) sane_cancel(m_handle);
    m_bScanning = false;
}

}  // namespace twainsane
