/* The resources of a program file, loaded as data: each image of its icon, the strings of its
 * version record and what its manifest asks for. One line each:
 *   icon WxH BITS
 *   FileDescription ... | FileVersion ... | ProductName ... | OriginalFilename ...
 *   manifest dpiAware ... | manifest dpiAwareness ... | manifest Common-Controls ... | manifest supportedOS N */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#pragma pack(push, 2)
typedef struct {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
} GroupIconEntry;
#pragma pack(pop)

static BOOL CALLBACK PrintIcon(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR unused)
{
    HRSRC found = FindResourceA(module, name, type);
    const BYTE* group = found ? LockResource(LoadResource(module, found)) : NULL;
    const WORD count = group ? *(const WORD*)(group + 4) : 0;
    for (WORD i = 0; i < count; ++i) {
        const GroupIconEntry* entry = (const GroupIconEntry*)(group + 6) + i;
        printf("icon %dx%d %d\n", entry->width ? entry->width : 256, entry->height ? entry->height : 256,
               entry->bitCount);
    }
    (void)unused;
    return TRUE;
}

/* The text between <element ...> and </element>, or "none". */
static void PrintElement(const char* text, const char* element)
{
    char open[64], close[64];
    snprintf(open, sizeof open, "<%s", element);
    snprintf(close, sizeof close, "</%s>", element);
    const char* start = strstr(text, open);
    start = start ? strchr(start, '>') : NULL;
    const char* end = start ? strstr(start, close) : NULL;
    if (end)
        printf("manifest %s %.*s\n", element, (int)(end - start - 1), start + 1);
    else
        printf("manifest %s none\n", element);
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    HMODULE module = LoadLibraryExA(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        printf("cannot load %s\n", argv[1]);
        return 1;
    }
    EnumResourceNamesA(module, (LPCSTR)RT_GROUP_ICON, PrintIcon, 0);

    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &unused);
    static BYTE record[8192];
    if (size && size <= sizeof record && GetFileVersionInfoA(argv[1], 0, size, record)) {
        const char* names[] = {"FileDescription", "FileVersion", "ProductName", "OriginalFilename"};
        for (int i = 0; i < 4; ++i) {
            char path[96];
            char* value = NULL;
            UINT length = 0;
            snprintf(path, sizeof path, "\\StringFileInfo\\040904E4\\%s", names[i]);
            printf("%s %s\n", names[i], VerQueryValueA(record, path, (void**)&value, &length) ? value : "none");
        }
    } else {
        printf("no version record\n");
    }

    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), (LPCSTR)RT_MANIFEST);
    const char* manifest = found ? LockResource(LoadResource(module, found)) : NULL;
    if (manifest) {
        static char text[16384];
        const DWORD length = SizeofResource(module, found);
        memcpy(text, manifest, length < sizeof text - 1 ? length : sizeof text - 1);
        PrintElement(text, "dpiAware");
        PrintElement(text, "dpiAwareness");
        const char* controls = strstr(text, "Microsoft.Windows.Common-Controls");
        const char* controlsVersion = controls ? strstr(controls, "version=\"") : NULL;
        printf("manifest Common-Controls %.7s\n", controlsVersion ? controlsVersion + 9 : "none");
        int supported = 0;
        for (const char* at = text; (at = strstr(at, "<supportedOS ")) != NULL; ++at)
            ++supported;
        printf("manifest supportedOS %d\n", supported);
    } else {
        printf("no manifest\n");
    }
    FreeLibrary(module);
    return 0;
}
