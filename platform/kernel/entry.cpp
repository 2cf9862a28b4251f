// The process entry: the command line's two options first, answered on the terminal before
// anything is started; then the backend, then the program's WinMain.
#include "internal.h"

#include "help_text.h"
#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string_view>

namespace {

constexpr int kAnswered = 0;
constexpr int kCannotAnswer = 1;
constexpr int kBadCommandLine = 2;
constexpr int kRunProgram = -1;

int Answer(const char* text)
{
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "zorbatik: cannot write to the standard output: %s\n", std::strerror(errno));
        return kCannotAnswer;
    }
    return kAnswered;
}

// The program itself takes no arguments: with none it runs; --help and --version are answered
// without opening the display or reading the settings; anything else is refused.
int AnswerCommandLine(int argc, char** argv)
{
    if (argc < 2)
        return kRunProgram;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument != "--version") {
            std::fprintf(stderr, "zorbatik: %s '%s'\nTry 'zorbatik --help'.\n",
                         argument.starts_with('-') ? "unknown option" : "unexpected argument", argv[i]);
            return kBadCommandLine;
        }
    }
    return Answer(help ? kHelpText : "zorbatik " ZORBATIK_VERSION "\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answered = AnswerCommandLine(argc, argv); answered != kRunProgram)
        return answered;
    // A screen-sized block (the dialog's snapshot) is mapped and unmapped on its own, as a
    // system gives a deleted bitmap's memory back; otherwise the allocator raises its threshold
    // after the first one is freed, and the next stays in the heap once the dialog has closed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (!backend::Start())
        return 1;
    // The process ends here too, as TerminateProcess ends it: a return from main would run
    // the static destructors under the running sound thread.
    char noArguments[] = "";
    backend::EndProcess(WinMain(GetModuleHandleA(nullptr), nullptr, noArguments, SW_SHOWDEFAULT));
}
