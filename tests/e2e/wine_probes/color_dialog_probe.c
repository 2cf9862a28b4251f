/* The system's color dialog, fully open, as a program with a hook sees it. One mode an argument:
 *   controls RRGGBB   opens on the color and prints each control of the dialog, one a line:
 *                       control ID CLASS X,Y WIDTHxHEIGHT "TEXT"     (client pixels)
 *                     then "title TEXT" and "client WIDTHxHEIGHT", and stays open until the
 *                     user ends it (for a screenshot).
 *   basic             clicks each cell of the basic colors in turn, rows top to bottom, and
 *                     prints what the Red, Green and Blue fields then show:
 *                       basic INDEX R G B
 *   rgb R G B ...     types each red, green and blue into the fields, and prints what the
 *                     fields then show:
 *                       rgb R G B hls H S L
 *   hls H S L ...     types each hue, saturation and luminosity into the fields, and prints
 *                     what the color fields then show:
 *                       hls H S L rgb R G B
 *   shl-rgb R G B ... and shl-hls H S L ...: the same lines from the system's own conversion,
 *                     shlwapi's ColorRGBToHLS and ColorHLSToRGB, without a dialog.
 * Every mode ends its dialogs by Cancel. */
#include <windows.h>
#include <colordlg.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WM_PROBE (WM_APP + 1)

static const char* mode;
static int argumentCount;
static char** arguments;
static COLORREF custom[16];

static int Field(HWND dialog, int id) { return (int)GetDlgItemInt(dialog, id, NULL, FALSE); }

/* Types the number into the field as a user does: the field focused, its text selected, one
 * character a key. */
static void Type(HWND dialog, int id, const char* number)
{
    HWND field = GetDlgItem(dialog, id);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
    for (; *number; ++number)
        SendMessageA(field, WM_CHAR, (WPARAM)(unsigned char)*number, 1);
}

static void PrintControls(HWND dialog)
{
    HWND child;
    char text[128], name[64];
    for (child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT area;
        GetWindowRect(child, &area);
        MapWindowPoints(NULL, dialog, (POINT*)&area, 2);
        GetClassNameA(child, name, sizeof name);
        GetWindowTextA(child, text, sizeof text);
        printf("control %d %s %ld,%ld %ldx%ld \"%s\"%s\n", GetDlgCtrlID(child), name, area.left, area.top,
               area.right - area.left, area.bottom - area.top, text, IsWindowVisible(child) ? "" : " hidden");
    }
    /* The keyboard's way through it: where the focus starts, then each Tab. */
    HWND focus = GetFocus(), start = focus;
    int steps;
    for (steps = 0; focus && steps < 30; ++steps) {
        printf("tab %d\n", GetDlgCtrlID(focus));
        focus = GetNextDlgTabItem(dialog, focus, FALSE);
        if (focus == start)
            break;
    }
    GetWindowTextA(dialog, text, sizeof text);
    printf("title %s\n", text);
    RECT client;
    GetClientRect(dialog, &client);
    printf("client %ldx%ld\n", client.right, client.bottom);
    fflush(stdout);
}

/* A press and release at the centre of cell INDEX of the 8 x 6 basic colors. */
static void ClickBasic(HWND dialog, int index)
{
    RECT box;
    GetWindowRect(GetDlgItem(dialog, COLOR_BOX1), &box);
    MapWindowPoints(NULL, dialog, (POINT*)&box, 2);
    const int x = box.left + (box.right - box.left) * (2 * (index % 8) + 1) / 16;
    const int y = box.top + (box.bottom - box.top) * (2 * (index / 8) + 1) / 12;
    SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

static void Probe(HWND dialog)
{
    if (strcmp(mode, "controls") == 0) {
        PrintControls(dialog);
        return;
    }
    if (strcmp(mode, "basic") == 0) {
        int i;
        for (i = 0; i < 48; ++i) {
            ClickBasic(dialog, i);
            printf("basic %d %d %d %d\n", i, Field(dialog, COLOR_RED), Field(dialog, COLOR_GREEN),
                   Field(dialog, COLOR_BLUE));
        }
    } else if (strcmp(mode, "rgb") == 0 || strcmp(mode, "hls") == 0) {
        static const int rgb[3] = {COLOR_RED, COLOR_GREEN, COLOR_BLUE}, hls[3] = {COLOR_HUE, COLOR_SAT, COLOR_LUM};
        const int fromRgb = strcmp(mode, "rgb") == 0;
        const int* typed = fromRgb ? rgb : hls;
        const int* shown = fromRgb ? hls : rgb;
        int i, k;
        for (i = 0; i + 2 < argumentCount; i += 3) {
            for (k = 0; k < 3; ++k)
                Type(dialog, typed[k], arguments[i + k]);
            printf("%s %d %d %d %s %d %d %d\n", mode, Field(dialog, typed[0]), Field(dialog, typed[1]),
                   Field(dialog, typed[2]), fromRgb ? "hls" : "rgb", Field(dialog, shown[0]), Field(dialog, shown[1]),
                   Field(dialog, shown[2]));
        }
    }
    fflush(stdout);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

static UINT_PTR CALLBACK Hook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG) {
        SetWindowTextA(dialog, "Spray Can Store");
        /* Once it shows: the dialog acts on its fields only then. */
        SetTimer(dialog, WM_PROBE, 300, NULL);
    } else if (message == WM_TIMER && wParam == WM_PROBE) {
        KillTimer(dialog, WM_PROBE);
        Probe(dialog);
    }
    return 0;
}

static void Open(COLORREF color)
{
    CHOOSECOLORA choose;
    memset(&choose, 0, sizeof choose);
    choose.lStructSize = sizeof choose;
    choose.rgbResult = color;
    choose.lpCustColors = custom;
    choose.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    choose.lpfnHook = Hook;
    ChooseColorA(&choose);
}

int main(int argc, char** argv)
{
    int i;
    if (argc < 2)
        return 2;
    mode = argv[1];
    argumentCount = argc - 2;
    arguments = argv + 2;
    for (i = 0; i < 16; ++i)
        custom[i] = RGB(255, 255, 255);
    if (strcmp(mode, "shl-rgb") == 0) {
        for (i = 2; i + 2 < argc; i += 3) {
            WORD hue, luminosity, saturation;
            ColorRGBToHLS(RGB(atoi(argv[i]), atoi(argv[i + 1]), atoi(argv[i + 2])), &hue, &luminosity, &saturation);
            printf("rgb %s %s %s hls %u %u %u\n", argv[i], argv[i + 1], argv[i + 2], hue, saturation, luminosity);
        }
    } else if (strcmp(mode, "shl-hls") == 0) {
        for (i = 2; i + 2 < argc; i += 3) {
            const COLORREF color = ColorHLSToRGB((WORD)atoi(argv[i]), (WORD)atoi(argv[i + 2]), (WORD)atoi(argv[i + 1]));
            printf("hls %s %s %s rgb %u %u %u\n", argv[i], argv[i + 1], argv[i + 2], GetRValue(color), GetGValue(color),
                   GetBValue(color));
        }
    } else if (strcmp(mode, "controls") == 0) {
        Open(argc > 2 ? RGB(strtol(argv[2], NULL, 16) >> 16, (strtol(argv[2], NULL, 16) >> 8) & 255,
                            strtol(argv[2], NULL, 16) & 255)
                      : 0);
    } else {
        Open(0);
    }
    return 0;
}
