#include "colors/slot_ring.h"
#include "app/app_state.h"
#include "cursor/spray_cursor.h"

namespace {

constexpr WPARAM firstDigitKey = 0x30;

// A key whose code, taken as an ANSI character, is a digit: the main block's 0 to 9.
bool IsDigitKey(WPARAM virtualKey)
{
    const CHAR asCharacter = static_cast<CHAR>(virtualKey);
    return IsCharAlphaNumericA(asCharacter) && !IsCharAlphaA(asCharacter);
}

// The remainder in 0 to count - 1, also for negative values.
std::int32_t Wrap(std::int32_t value, std::int32_t count)
{
    const std::int32_t remainder = value % count;
    return remainder < 0 ? remainder + count : remainder;
}

std::int32_t SelectStepping(std::int32_t direction)
{
    // An empty ring has nothing to step to.
    if (appState.slotCount <= 0)
        return 0;
    const std::int32_t candidate = Wrap(appState.currentSlot + direction, appState.slotCount);
    if (SelectSlot(candidate) == 1)
        return 1;
    return SelectSlot(Wrap(candidate + direction, appState.slotCount));
}

} // namespace

void StoreSlot(std::int32_t index, COLORREF color)
{
    if (index == customSlotIndex) {
        appState.customSlotFilled = 1;
        index = appState.slotCount - 1;
    }
    if (index >= 0 && index <= appState.slotCount - 1)
        appState.slots[index] = color;
}

std::int32_t SelectSlot(std::int32_t index)
{
    if (index == customSlotIndex || index == appState.slotCount - 1) {
        if (appState.customSlotFilled != 1)
            return 0;
        index = appState.slotCount - 1;
    }
    if (index < 0 || index > appState.slotCount - 1)
        return 1;
    appState.currentSlot = index;
    appState.currentColor = appState.slots[index];
    return BuildSprayCursor(appState.currentColor) ? 1 : 0;
}

std::int32_t SelectNextSlot() { return SelectStepping(+1); }
std::int32_t SelectPreviousSlot() { return SelectStepping(-1); }

void DigitKeyDown(WPARAM virtualKey)
{
    if (!IsDigitKey(virtualKey))
        return;
    appState.digitRepeatCount += 1;
    if (appState.digitRepeatCount > appState.holdThreshold)
        StoreSlot(static_cast<std::int32_t>(virtualKey - firstDigitKey), appState.currentColor);
}

void DigitKeyUp(WPARAM virtualKey)
{
    if (!IsDigitKey(virtualKey))
        return;
    appState.digitRepeatCount = 0;
    SelectSlot(static_cast<std::int32_t>(virtualKey - firstDigitKey));
}

void WheelStep(WPARAM wParam)
{
    const SHORT delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta > 0)
        SelectNextSlot();
    else if (delta < 0)
        SelectPreviousSlot();
}
