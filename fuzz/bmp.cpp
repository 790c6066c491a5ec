// BMP files come with printer models and from users: the reader checks every size against the data.
#include "module/Bmp.h"
#include "FuzzPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    auto image = qvp::bmp::Parse(data, size, &error);
    if (image && image->dib.size() > size) __builtin_trap();
    return 0;
}
