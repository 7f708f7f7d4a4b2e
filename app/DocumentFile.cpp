/*
 * Saves a document stream by writing it to a temporary file next to the target and renaming that
 * over the target, and reads a whole file into memory with a CFileException cause on failure.
 * WriteArchiveFile first resolves a symbolic link so that the linked file is replaced, takes a
 * fresh temporary name from TemporaryBeside, and removes the temporary file whenever writing or
 * renaming fails after it was opened. IsReadOnlyFile supplies the read-only refusal; ReadWholeFile
 * stands apart from the writer.
 */
#include "app/DocumentFile.h"

#include "platform/core/Archive.h"
#include "platform/core/Exception.h"
#include "platform/core/File.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace korvel {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no other writer of this process or another
// one picks at the same time.
fs::path TemporaryBeside(const fs::path& target)
{
    // Process id plus a per-process counter make the name unique between processes and between
    // calls in one process; the leading dot hides it in directory listings.
    static std::atomic<unsigned> counter{0};
    const std::string name = "." + target.filename().string() + ".kv" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + ".tmp";
    return target.parent_path() / name;
}

// The file a symbolic link points to is the one to replace, not the link.
fs::path ResolveTarget(const fs::path& target)
{
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        // If the link cannot be resolved, the link path itself is used.
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) return resolved;
    }
    return target;
}

}  // namespace

BOOL IsReadOnlyFile(const CString& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path.ToUtf8()), ec);
    // Missing files, directories and status errors all count as not read-only.
    if (ec || !fs::exists(status) || fs::is_directory(status)) return FALSE;
    return (status.permissions() & fs::perms::owner_write) == fs::perms::none ? TRUE : FALSE;
}

WriteResult WriteArchiveFile(const CString& path, CDocument* doc, BOOL bReplaceReadOnly,
                             const std::function<void(CArchive&)>& writer)
{
    // The read-only test looks at the path as given, before a link is resolved.
    if (!bReplaceReadOnly && IsReadOnlyFile(path)) return WriteResult::kReadOnly;
    const fs::path target = ResolveTarget(fs::path(path.ToUtf8()));
    std::error_code ec;
    if (fs::is_directory(target, ec)) return WriteResult::kCannotOpen;
    const fs::path temporary = TemporaryBeside(target);
    const CString tempName = CString::FromUtf8(temporary.string());

    CFile file;
    CFileException openError;
    // shareExclusive keeps other openers out while the stream is written.
    if (!file.Open(tempName, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &openError))
        return WriteResult::kCannotOpen;
    bool written = false;
    try {
        CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
        ar.m_pDocument = doc;
        ar.m_bForceFlat = TRUE;
        ar.SetStoreParams(5097, 640);
        writer(ar);
        // The archive is closed before the file so its buffer is written out; bNoFlushOnDelete
        // keeps the destructor from flushing into an aborted file.
        ar.Close();
        file.Flush();
        file.Close();
        written = true;
    } catch (const CException&) {
        // Abort closes the file without raising again.
        file.Abort();
    }
    if (!written) {
        fs::remove(temporary, ec);
        return WriteResult::kFailed;
    }
    // The new file takes over the permissions of the one it replaces.
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old)) {
        // owner_write is added so the new file does not itself become read-only; e.g. a target
        // with r--r--r-- gives a file with rw-r--r--.
        fs::permissions(temporary, old.permissions() | fs::perms::owner_write, ec);
    }
    // Rename replaces the target in one step, so readers see either the old file or the whole new
    // one.
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return WriteResult::kFailed;
    }
    return WriteResult::kDone;
}

// Reads the file whole; bytes is empty after any failure.
BOOL ReadWholeFile(const CString& path, std::vector<unsigned char>& bytes, int* fileCause)
{
    bytes.clear();
    const auto fail = [fileCause](int cause) {
        if (fileCause != nullptr) *fileCause = cause;
        return FALSE;
    };
    const fs::path file(path.ToUtf8());
    std::error_code ec;
    // Each failure maps to one cause: a missing path to fileNotFound, a non-regular file to
    // badPath, an open error to accessDenied and a size or read error to hardIO.
    if (!fs::exists(file, ec)) return fail(CFileException::fileNotFound);
    if (!fs::is_regular_file(file, ec)) return fail(CFileException::badPath);
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(CFileException::accessDenied);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return fail(CFileException::hardIO);
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    // An empty file succeeds with no bytes.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        bytes.clear();
        return fail(CFileException::hardIO);
    }
    if (fileCause != nullptr) *fileCause = CFileException::none;
    return TRUE;
}

}  // namespace korvel
