// Global memory blocks: fixed blocks are their own address, movable ones are handles that
// lock to an address.
#include "internal.h"

#include <algorithm>
#include <memory>

namespace platform {
namespace {

struct GlobalBlock {
    std::unique_ptr<unsigned char[]> bytes;
    bool movable;
    int locks = 0;
};

std::vector<std::unique_ptr<GlobalBlock>> blocks;

GlobalBlock* FindBlock(HGLOBAL memory)
{
    for (const auto& block : blocks)
        if (block.get() == memory || (!block->movable && block->bytes.get() == memory))
            return block.get();
    return nullptr;
}

} // namespace

void ReleaseGlobalMemory() { blocks.clear(); }

} // namespace platform

using namespace platform;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    if (Failing("GlobalAlloc")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<GlobalBlock>();
    block->bytes = (flags & GMEM_ZEROINIT) ? std::make_unique<unsigned char[]>(std::max<std::size_t>(bytes, 1))
                                           : std::make_unique_for_overwrite<unsigned char[]>(std::max<std::size_t>(bytes, 1));
    block->movable = flags & GMEM_MOVEABLE;
    HGLOBAL handle = block->movable ? static_cast<HGLOBAL>(block.get()) : block->bytes.get();
    blocks.push_back(std::move(block));
    ObjectCreated(ObjectKind::GlobalBlock);
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = FindBlock(memory);
    if (!block || Failing("GlobalLock")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->movable)
        ++block->locks;
    return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = FindBlock(memory);
    if (!block || block->locks == 0) {
        SetLastError(block ? ERROR_NOT_LOCKED : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Still locked: TRUE; now unlocked: FALSE with no error.
    --block->locks;
    SetLastError(ERROR_SUCCESS);
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    GlobalBlock* block = FindBlock(memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    std::erase_if(blocks, [block](const auto& record) { return record.get() == block; });
    ObjectDeleted(ObjectKind::GlobalBlock);
    return nullptr;
}
