// Resources of the program's own module, found by number or by name.
#include "embedded_resources.h"
#include "internal.h"

#include <cstdlib>
#include <strings.h>

namespace platform {
namespace {

HINSTANCE__ programModule;

bool Matches(LPCSTR wanted, int id, const char* name)
{
    if (IS_INTRESOURCE(wanted))
        return id == static_cast<int>(reinterpret_cast<ULONG_PTR>(wanted));
    if (wanted[0] == '#')
        return id == std::atoi(wanted + 1);
    return name && strcasecmp(wanted, name) == 0;
}

} // namespace

HMODULE ProgramModule() { return &programModule; }

} // namespace platform

using namespace platform;

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return ProgramModule();
    HMODULE module = SystemModule(moduleName);
    if (!module)
        SetLastError(ERROR_MOD_NOT_FOUND);
    return module;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    if ((module && module != ProgramModule()) || !name || !type || Failing("FindResourceA")) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    for (std::size_t i = 0; i < embeddedResourceCount; ++i) {
        const EmbeddedResource& resource = embeddedResources[i];
        if (Matches(type, resource.typeId, resource.typeName) && Matches(name, resource.id, resource.name))
            // The table is static and lives as long as the module, like a resource directory entry.
            return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(&resource));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource || Failing("LoadResource")) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(reinterpret_cast<EmbeddedResource*>(resource)->data);
}

LPVOID LockResource(HGLOBAL resourceData)
{
    if (Failing("LockResource"))
        return nullptr;
    return resourceData;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? static_cast<DWORD>(reinterpret_cast<EmbeddedResource*>(resource)->size) : 0;
}

// Loaded resources are part of the module image: there is nothing to free.
BOOL FreeResource(HGLOBAL) { return FALSE; }
