// The process entry: the backend first, then the program's WinMain with the command line
// after the program's name.
#include "internal.h"

#include <malloc.h>
#include <string>

int main(int argc, char** argv)
{
    // A screen-sized block (the dialog's snapshot) is mapped and unmapped on its own, as a
    // system gives a deleted bitmap's memory back; otherwise the allocator raises its threshold
    // after the first one is freed, and the next stays in the heap once the dialog has closed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (!backend::Start())
        return 1;
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    // The process ends here too, as TerminateProcess ends it: a return from main would run
    // the static destructors under the running sound thread.
    backend::EndProcess(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT));
}
