#include "gdi/FontFolderWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "qvplatform/Platform.h"

namespace qvp::gdi {

namespace {

// Names made, removed or renamed in a folder, or the folder itself going: what changes how a path below maps.
constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                  IN_MOVE_SELF | IN_ONLYDIR;
// In the font folder also a file written or its rights changed.
constexpr uint32_t kFileChanges = kNameChanges | IN_CLOSE_WRITE | IN_ATTRIB;

struct Watch {
    std::mutex lock;
    std::string root;  // the root the watches were set under
    int fd = -1;       // the notification queue; -1 when none could be made
    uint64_t changes = 0;
};

Watch& TheWatch()
{
    static auto* watch = new Watch;  // used by other libraries' exits, so never destroyed
    return *watch;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Watches the drive, then the Windows folder found in it, then the font folder found in that: each folder is watched
// before a name is looked up in it, so that a change after the look-up is reported. False when the queue cannot be
// made or a folder that exists cannot be watched.
bool WatchAgain(Watch& w)
{
    if (w.fd >= 0) close(w.fd);
    w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd < 0) return false;
    const std::pair<const char16_t*, uint32_t> folders[] = {{u"C:\\", kNameChanges},
                                                            {u"C:\\Windows", kNameChanges},
                                                            {u"C:\\Windows\\Fonts", kFileChanges}};
    for (const auto& [path, changes] : folders) {
        const std::string folder = MapPath(path);
        if (!IsFolder(folder)) break;  // what lies below does not exist either; its parent's watch reports it made
        if (inotify_add_watch(w.fd, folder.c_str(), changes) < 0) {
            close(w.fd);
            w.fd = -1;
            return false;
        }
    }
    return true;
}

// Whether the queue holds a notification; empties it.
bool Notified(int fd)
{
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN: nothing more. Anything else (the queue broken): counted as a change, and watched again.
        return any || n == 0 || errno != EAGAIN;
    }
}

}  // namespace

FontFolderState CurrentFontFolderState()
{
    Watch& w = TheWatch();
    std::string root = Root();
    std::lock_guard<std::mutex> guard(w.lock);
    if (root != w.root || w.fd < 0 || Notified(w.fd)) {
        w.root = std::move(root);
        ++w.changes;
        if (!WatchAgain(w)) {
            std::error_code ec;
            const auto time = std::filesystem::last_write_time(MapPath(u"C:\\Windows\\Fonts"), ec);
            return {0, ec ? std::filesystem::file_time_type::min() : time};
        }
    }
    return {w.changes, {}};
}

}  // namespace qvp::gdi
