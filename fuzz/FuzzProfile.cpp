// The registry profile (an INI file through GetProfileInt/GetProfileString):
// the program started with the input as its profile (recent files, pane
// state, tool-bar mode and the other settings it reads at start-up), a
// repaint, and shut down (which writes the profile back). Each input gets a
// profile folder of its own, so no cached copy of an earlier one is read.
#include "FuzzMemoryBudget.h"
#include "ProgramRun.h"

#include <cstdlib>
#include <filesystem>

namespace {

fuzz::ProgramRun* gRun = nullptr;
std::string gProfileFile;  // the profile's path below a profile folder
int gRunCount = 0;

std::string ProfileFolder(int n) { return gRun->ProfileDir() + "/" + std::to_string(n); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PretendLargeMemory();
    gRun = new fuzz::ProgramRun;
    std::atexit([] { delete gRun; });
    // One run to learn where the program keeps its profile.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(ProfileFolder(0)));
    if (!gRun->Start()) std::abort();
    gRun->Close();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProfileFolder(0)))
        if (entry.is_regular_file()) gProfileFile = std::filesystem::relative(entry.path(), ProfileFolder(0)).string();
    if (gProfileFile.empty()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::error_code ignored;
    std::filesystem::remove_all(ProfileFolder(gRunCount), ignored);
    const std::string folder = ProfileFolder(++gRunCount);
    const std::filesystem::path file = std::filesystem::path(folder) / gProfileFile;
    std::filesystem::create_directories(file.parent_path());
    if (!fuzz::WriteFileBytes(file.string(), data, size)) return 0;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
    if (!gRun->Start()) std::abort();  // a profile never stops the program
    gRun->RepaintAndViewAll();
    gRun->Close();
    return 0;
}
