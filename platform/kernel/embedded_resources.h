// The program's resources, embedded by the build from the same resource script that the
// Windows build compiles.
#pragma once

#include <cstddef>

namespace platform {

struct EmbeddedResource {
    int id;               // the number of a numbered resource, else -1
    const char* name;     // the name of a named resource, else null
    int typeId;           // the number of a standard type (2 for bitmaps), else -1
    const char* typeName; // the name of a custom type ("WAVE"), else null
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedResource embeddedResources[];
extern const std::size_t embeddedResourceCount;

} // namespace platform
