/*
 * Reads the defect or hot pixel map back from sector 5 of the parameter flash, one word at a time
 * over the link, and turns its packed pair words into column and row pixels for a map file.
 * ReadPixelMap enters supervisor mode, waits for the flash to be ready, then reads 64 words per
 * page through readWord until an end mark, a failed read or the end of the area. Once supervisor
 * mode has been entered, every return leaves it again. WritePixelMapFile writes the text built by
 * PixelMapText.
 */
#include "transfer/PixelMapReader.h"

#include "base/Log.h"

#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace tessel {

using namespace flash;

namespace {
constexpr uint32_t kAnswerWaitMs = 10;
constexpr uint32_t kErasedWord = 0xFFFFFFFF;

// Two bulk transactions: a control write that asks for a read at the address, then a read of the
// data register. The first nonzero result is returned as it is, and the word is left unchanged.
int readWord(CCameraLink& link, uint32_t address, uint32_t& word, const Hooks& hooks) {
    CCameraLink::Response response{};
    uint32_t length = 0;
    const Frame7 control = WriteFrame(kParamFlashControl, Control(kRead, address));
    int result = BulkTransact(link, control, response, length, kAnswerWaitMs, hooks);
    if (result != 0) return result;
    result = BulkTransact(link, ReadFrame(kParamFlashData), response, length, kAnswerWaitMs, hooks);
    if (result != 0) return result;
    word = DataWord(response);
    return 0;
}
} // namespace

PixelMapArea AreaOf(PixelMapKind kind) {
    // The dead map starts at byte 0 of sector 5 and may fill 2 pages; the hot map starts at 0x200
    // and may fill 16.
    return kind == PixelMapKind::Dead ? PixelMapArea{0x0000, 2} : PixelMapArea{0x0200, 16};
}

std::vector<PixelRow> UnpackPairWord(uint32_t word) {
    std::vector<PixelRow> rows;
    // For example, 0xC0050010 has bits 31 and 30 set, base 5 and row 16, so it gives (5,16) and
    // then (6,16). Bits 12 to 15 are not used.
    const int base = static_cast<int>((word >> 16) & 0x1FFF);
    const int row = static_cast<int>(word & 0xFFF);
    if (word & 0x40000000u) rows.push_back({base, row});
    if (word & 0x80000000u) rows.push_back({base + 1, row});
    return rows;
}

PixelMapRead ReadPixelMap(CCameraLink& link, PixelMapKind kind, const Hooks& hooks) {
    PixelMapRead read;
    WaitScope wait(hooks.Wait(), "Read Defect Pixel Map. Wait please");
    const Frame7 on = WriteFrame(kSupervisorMode, kSupervisorCode);
    if (const int result = link.SendRawCommand(on)) {
        read.result = result;
        read.failedAddress = 0;
        KLOG(1, 0, "Read Defect Pixel Map: supervisor mode refused (%d)", result);
        return read;
    }
    const PixelMapArea area = AreaOf(kind);
    // A flash still in an operation (an upload cut short) refuses reads until it ends.
    if (const int status = WaitFlashReady(link, kParamFlashStatus, hooks)) {
        KLOG(1, 0, "Read Defect Pixel Map: the flash is not ready (%d)", status);
        read.result = status;
        // The failure is reported at the start of the map area, since no word was read.
        read.failedAddress = kSector5Base + area.offset;
        link.SendRawCommand(WriteFrame(kSupervisorMode, 0));
        return read;
    }
    bool ended = false;
    for (int page = 0; page < area.pages && !ended; ++page) {
        char text[80];
        std::snprintf(text, sizeof text, "Read Defect Pixel Map. Page#%d.\n Wait please", page);
        hooks.SetWaitText(text);
        for (uint32_t k = 0; k < 64; ++k) {
            // Each page holds 64 words of 4 bytes. For example, hot map page 1, word 3 is at
            // kSector5Base + 0x200 + 67 * 4 = kSector5Base + 0x30C.
            const uint32_t address = kSector5Base + area.offset + (64 * static_cast<uint32_t>(page) + k) * 4;
            uint32_t word = 0;
            if (const int result =
                    ReadAgreed([&](uint32_t& w) { return readWord(link, address, w, hooks); }, word)) {
                read.result = result;
                read.failedAddress = address;
                KLOG(1, 0, "Read Defect Pixel Map: read of 0x%05X failed (%d)", address, result);
                ended = true;
                break;
            }
            // A zero or erased word ends the map without an error and is not counted in words.
            if (word == 0 || word == kErasedWord) {
                ended = true;
                break;
            }
            ++read.words;
            for (const PixelRow& p : UnpackPairWord(word)) read.pixels.push_back(p);
        }
    }
    // Reached whether the loop ended on an end mark, on a failure or at the end of the area.
    link.SendRawCommand(WriteFrame(kSupervisorMode, 0));
    return read;
}

std::string PixelMapText(const std::vector<PixelRow>& pixels) {
    std::string text = ":Table\r\n";
    // Each pixel is written as "column,row", so the file has the format the upload reads.
    for (const PixelRow& p : pixels) text += std::to_string(p.x) + "," + std::to_string(p.y) + "\r\n";
    return text;
}

bool WritePixelMapFile(const std::string& path, const std::vector<PixelRow>& pixels, std::string& error) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(QString::fromStdString(path));
    const std::string text = PixelMapText(pixels);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace tessel
