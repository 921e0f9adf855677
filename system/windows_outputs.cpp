// The outputs' files on Windows: written beside the file they replace and
// moved over it, or straight into a device.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "system/files.h"
#include "system/platform.h"

namespace {

// The longest name a directory of Windows takes.
const size_t longest_name = 255;

}  // namespace

WriteTarget write_target(const std::string& name)
{
    WriteTarget target{file_id(name.c_str()), {false, false, 0, 0}, ""};
    if (target.file.known)
        return target;
    size_t separator = name.find_last_of("/\\");
    std::string directory = separator == std::string::npos ? "." : name.substr(0, separator + 1);
    target.directory = file_id(directory.c_str());
    target.name = separator == std::string::npos ? name : name.substr(separator + 1);
    return target;
}

FILE* create_output_file(const std::string& name, OutputFile& file, bool through_links)
{
    file.target = name;
    file.temporary.clear();
    FileId id = file_id(name.c_str());
    DWORD attributes = GetFileAttributesA(name.c_str());
    // A device is written directly. temporary stays empty, which tells place_output_file and
    // drop_output_file that there is nothing to move or delete.
    if (through_links && id.known && !id.regular && !(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
        return stream_on(_open(name.c_str(), _O_WRONLY | _O_BINARY), "wb");
    size_t separator = name.find_last_of("/\\");
    size_t name_start = separator == std::string::npos ? 0 : separator + 1;
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // The process id keeps runs at the same time apart, and the attempt number steps past
        // files already there.
        std::string suffix = ".part" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        std::string base = name;
        // Only the name is cut, never its directory: a name of 250 characters with the suffix
        // ".part1234-0" of 11 keeps 244, which makes 255.
        if (name.size() - name_start + suffix.size() > longest_name)
            base.resize(name_start + (longest_name > suffix.size() ? longest_name - suffix.size() : 1));
        file.temporary = base + suffix;
        int fd = _open(file.temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE* stream = stream_on(fd, "wb");
            // stream_on has closed the descriptor by now, so the file can be deleted.
            if (stream == nullptr)
                drop_output_file(file);
            return stream;
        }
        // Another name helps only when this one is taken; other errors would just repeat.
        if (errno != EEXIST)
            break;
    }
    // The last name tried was not created here, so it must not be left for drop_output_file to
    // delete.
    file.temporary.clear();
    return nullptr;
}

bool place_output_file(const OutputFile& file)
{
    if (file.temporary.empty())
        return true;
    // The stream must be closed before this, since the C library opens files without sharing them
    // for deletion.
    if (MoveFileExA(file.temporary.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    (void)_unlink(file.temporary.c_str());
    // MoveFileExA leaves its reason in GetLastError, not in errno, and _unlink may have changed
    // errno, so it is set last.
    errno = EACCES;
    return false;
}

void drop_output_file(const OutputFile& file)
{
    if (!file.temporary.empty())
        (void)_unlink(file.temporary.c_str());
}

int create_new_file(const std::string& path, std::string& made)
{
    made = path;
    int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    // _O_EXCL makes the check and the creation one step. The result is 1 for a file made, 0 for
    // one already there and -1 for other failures.
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    _close(fd);
    return 1;
}
