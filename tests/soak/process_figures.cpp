// Prints what a running program holds, one "NAME VALUE" line each, for the soak to compare:
//   rss_kib         resident memory (VmRSS of /proc/PID/status), mapped files and shared
//                   memory (the X server's screen buffer) included
//   heap_kib        its anonymous part (RssAnon): the heap and what the allocator maps
//   threads         its threads
//   fds             its open file descriptors (/proc/PID/fd)
//   x_clients       its connections to the X server on $DISPLAY, found by PID through X-Resource
//   x_pixmap_bytes  the bytes of the pixmaps those connections hold
//   x_TYPE          how many resources of TYPE (WINDOW, GC, CURSOR, PIXMAP, ...) they hold
// Usage: process_figures PID. Exit code 0; 1 when the process or its X client is not found.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "process_figures: %s\n", what);
    return 1;
}

// The number after "FIELD:" in /proc/PID/status, or -1.
long StatusField(const std::string& pid, const std::string& field)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

long OpenDescriptors(const std::string& pid)
{
    DIR* directory = opendir(("/proc/" + pid + "/fd").c_str());
    if (!directory)
        return -1;
    long count = 0;
    while (const dirent* entry = readdir(directory))
        count += entry->d_name[0] != '.';
    closedir(directory);
    return count;
}

struct XFigures {
    long clients = 0;
    unsigned long pixmapBytes = 0;
    std::map<std::string, long> resources;
};

// Adds one client's resources by type name.
void AddClient(Display* display, XID client, XFigures& figures)
{
    ++figures.clients;
    int typeCount = 0;
    XResType* types = nullptr;
    if (XResQueryClientResources(display, client, &typeCount, &types)) {
        for (int i = 0; i < typeCount; ++i) {
            char* name = XGetAtomName(display, types[i].resource_type);
            std::string type = name ? name : "unnamed";
            XFree(name);
            // One word a figure: "COLORMAP ENTRY" becomes COLORMAP_ENTRY.
            std::replace(type.begin(), type.end(), ' ', '_');
            figures.resources[type] += types[i].count;
        }
        XFree(types);
    }
    unsigned long bytes = 0;
    if (XResQueryClientPixmapBytes(display, client, &bytes))
        figures.pixmapBytes += bytes;
}

bool QueryX(pid_t pid, XFigures& figures)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    bool found = XResQueryExtension(display, &eventBase, &errorBase) &&
                 XResQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
    if (found) {
        XResClientIdSpec every{0, XRES_CLIENT_ID_PID_MASK};
        long idCount = 0;
        XResClientIdValue* ids = nullptr;
        found = XResQueryClientIds(display, 1, &every, &idCount, &ids) == Success;
        if (found) {
            for (long i = 0; i < idCount; ++i)
                if (XResGetClientPid(&ids[i]) == pid)
                    AddClient(display, ids[i].spec.client, figures);
            XResClientIdsDestroy(idCount, ids);
        }
    }
    XCloseDisplay(display);
    return found && figures.clients > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return Fail("usage: process_figures PID");
    const std::string pid = argv[1];
    const long rss = StatusField(pid, "VmRSS");
    const long heap = StatusField(pid, "RssAnon");
    const long threads = StatusField(pid, "Threads");
    const long fds = OpenDescriptors(pid);
    if (rss < 0 || heap < 0 || threads < 0 || fds < 0)
        return Fail("no such process");
    XFigures x;
    if (!QueryX(static_cast<pid_t>(std::atol(pid.c_str())), x))
        return Fail("no X client of that process on $DISPLAY (or no X-Resource 1.2)");
    std::printf("rss_kib %ld\nheap_kib %ld\nthreads %ld\nfds %ld\nx_clients %ld\nx_pixmap_bytes %lu\n", rss, heap, threads,
                fds, x.clients, x.pixmapBytes);
    for (const auto& [type, count] : x.resources)
        std::printf("x_%s %ld\n", type.c_str(), count);
    return 0;
}
