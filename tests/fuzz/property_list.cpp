// XML property lists (the install description, the log buffer file): what
// reads as a property list writes out as one that reads back the same.

#include "FuzzSupport.h"
#include "Platform/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = PropertyList::fromXml(inputBytes(data, size));
    if (!value) return 0;
    const QByteArray written = PropertyList::toXml(*value);
    const auto reread = PropertyList::fromXml(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(PropertyList::toXml(*reread) == written);
    return 0;
}
