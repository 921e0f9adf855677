// The outputs' files on POSIX systems: written beside the file they
// replace and renamed over it, or straight into a FIFO or a device.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/platform.h"

namespace {

// The file that path leads to through its symbolic links, whether it exists or not.
std::string link_target(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return at;
        char text[PATH_MAX];
        ssize_t n = readlink(at.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<size_t>(n) == sizeof text)
            return at;
        std::string link(text, static_cast<size_t>(n));
        at = link[0] == '/' ? link : directory_part(at) + link;
    }
    return at;
}

size_t longest_name(const std::string& directory)
{
    long most = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return most > 0 ? static_cast<size_t>(most) : 255;
}

// A new hidden file beside target that mkstemp makes unique, 8 bytes
// longer than target's name or, where that would not fit, as long as the
// directory allows.
int create_beside(const std::string& target, std::string& temporary)
{
    std::string directory = directory_part(target);
    std::string name = target.substr(directory.size());
    const size_t added = 8;  // "." before, ".XXXXXX" after
    size_t room = longest_name(directory);
    if (name.size() + added > room)
        name.resize(room > added ? room - added : 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd >= 0)
        temporary = buffer.data();
    return fd;
}

// The mode and owner of the regular file that the output replaces, or a
// new file's mode; mkstemp gives only its owner access.
void take_attributes(int fd, const std::string& target)
{
    struct stat status;
    if (stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        // Only a privileged run may give a file away; the mode goes after, since chown clears set-id bits.
        (void)fchown(fd, status.st_uid, status.st_gid);
        (void)fchmod(fd, status.st_mode & 07777);
        return;
    }
    (void)fchmod(fd, 0666 & ~file_creation_mask());
}

// The file that name leads to: as the system resolves it where it exists
// (links of /proc such as /dev/stdout too), else to the end of its links.
std::string output_target(const std::string& name)
{
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved) != nullptr)
        return resolved;
    return link_target(name);
}

}  // namespace

WriteTarget write_target(const std::string& name)
{
    WriteTarget target{file_id(name.c_str()), {false, false, 0, 0}, ""};
    if (target.file.known)
        return target;
    std::string path = link_target(name);
    std::string directory = directory_part(path);
    target.directory = file_id(directory.empty() ? "." : directory.c_str());
    target.name = path.substr(directory.size());
    return target;
}

FILE* create_output_file(const std::string& name, OutputFile& file, bool through_links)
{
    file.target = name;
    file.temporary.clear();
    struct stat status;
    if (through_links && stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return stream_on(open(name.c_str(), O_WRONLY), "wb");
    if (through_links) {
        file.target = output_target(name);
        // A file that no name of its own leads to (standard output on a
        // removed file, through /dev/stdout) can only be written into.
        struct stat target_status;
        if (stat(name.c_str(), &status) == 0 &&
            (stat(file.target.c_str(), &target_status) != 0 || target_status.st_dev != status.st_dev ||
             target_status.st_ino != status.st_ino)) {
            file.target = name;
            return stream_on(open(name.c_str(), O_WRONLY | O_TRUNC), "wb");
        }
    }
    int fd = create_beside(file.target, file.temporary);
    if (fd < 0)
        return nullptr;
    // Without links followed, a file at the name is the program's own, made anew.
    take_attributes(fd, through_links ? file.target : std::string());
    FILE* stream = stream_on(fd, "wb");
    if (stream == nullptr)
        drop_output_file(file);
    return stream;
}

bool place_output_file(const OutputFile& file)
{
    if (file.temporary.empty())
        return true;
    if (rename(file.temporary.c_str(), file.target.c_str()) == 0)
        return true;
    int reason = errno;
    unlink(file.temporary.c_str());
    errno = reason;
    return false;
}

void drop_output_file(const OutputFile& file)
{
    if (!file.temporary.empty())
        (void)unlink(file.temporary.c_str());
}

int create_new_file(const std::string& path, std::string& made)
{
    made = link_target(path);
    int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0)
        return errno == EEXIST ? 0 : -1;
    close(fd);
    return 1;
}
