// An upload file from the input, converted as the type code taken from the
// input (every code, the combined set with its member files included), for a
// camera whose facts come from the input too; the pages of a good image are
// built as the transfer would.
#include "fuzz/FuzzSupport.h"
#include "transfer/Converters.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>

using namespace tessel;

namespace {
// The file name fits the simulated monochrome camera (model-bound codes).
const std::string kModel = "TKA-V0707M-2001";

void WriteOrRemove(const std::string& path, bool present, const std::string& bytes) {
    std::error_code ec;
    if (present)
        fuzz::WriteScratch(path, bytes);
    else
        std::filesystem::remove(path, ec);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int code = in.ConsumeIntegralInRange(-1, kFileTypeCount);
    CameraFacts camera;
    camera.modelName = kModel;
    camera.seriesTag = in.ConsumeBool() ? "_IDS" : "_QP_";
    camera.ffcSupported = in.ConsumeBool();
    static constexpr uint32_t kWidths[] = {0, 1, 648, 1024, 2048, 2064, 4096, 8016, 0xFFFFFFFF};
    camera.lineSizeLimit = in.PickValueInArray(kWidths);
    camera.frameSizeLimit = in.ConsumeIntegral<uint16_t>();
    const bool answer = in.ConsumeBool();
    fuzz::InputOperator op([answer] { return answer; });

    const std::string base = fuzz::ScratchPath(kModel + ".");
    std::string path;
    if (code == kTypeDpmFfcSet) {
        // The set: each member present or not, with content of its own.
        for (const char* ext : {"dpm", "hpm", "stb", "ffc"}) {
            const bool present = in.ConsumeBool();
            WriteOrRemove(base + ext, present, in.ConsumeRandomLengthString(4096));
        }
        path = base + "dpm";
    } else {
        const FileTypeInfo* type = FindFileType(code);
        path = base + std::string(type && !type->extension.empty() ? type->extension : "bin");
        fuzz::WriteScratch(path, in.ConsumeRemainingBytesAsString());
    }

    ConvertResult result = LoadUploadFile(code, path, camera, op);
    if (!result.Ok()) return 0;
    const UploadImage& image = result.image;
    if (image.uploadWords > image.words.size() && image.code != kTypeRegisterList) __builtin_trap();
    // The first and last pages, and one past the end (firmware has 4096 pages).
    const size_t pages = image.PageCount();
    for (size_t page : {size_t{0}, pages ? pages - 1 : 0, pages})
        CalcCheckSumPage(BuildPage(image, page * kPageWords));
    for (size_t at = 0; at < image.commandBytes.size();) {
        const size_t length = RegisterCommandLength(image.commandBytes[at]);
        if (length == 0 || at + length > image.commandBytes.size()) __builtin_trap(); // whole frames only
        at += length;
    }
    return 0;
}
