// A camera definition document from the input: loaded, then turned into the
// parameter catalogue with every limit the identification can give.
#include "fuzz/FuzzSupport.h"
#include "model/Catalogue.h"

#include <functional>
#include <string_view>

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The whole input is the document (the built-in ones seed it as they are);
    // the camera's limits follow from its hash.
    const size_t hash = std::hash<std::string_view>{}(text);
    CatalogueContext context;
    context.limits.minWidth = hash & 0x3F;
    context.limits.maxWidth = (hash >> 6) & 0x3FFF;
    context.limits.minHeight = (hash >> 20) & 0x3F;
    context.limits.maxHeight = (hash >> 26) & 0x3FFF;
    context.limits.gainChannelCount = static_cast<int>((hash >> 40) % 5);

    fuzz::InputOperator op;
    auto doc = CamDefDocument::LoadText(text, "fuzz.xml", op);
    if (!doc) return 0;
    KivParamStorage storage(KivParamStorage::NextStorageId());
    try {
        LoadCatalogue(storage, *doc, context);
    } catch (const XmlError&) {
        // A document whose queries fail is refused; the caller reports it.
    }
    return 0;
}
