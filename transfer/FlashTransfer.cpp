/*
 * Runs a flash upload as a state machine that advances one tick per Step call, with m_timerPeriod
 * as the interval the caller is expected to use. Load, Start, StartErase and StartZero go through
 * begin, which resets all per-run state and chooses the first phase. The read-back phase copies
 * the part of sector 5 that the file does not supply from the flash into the image. The transfer
 * phase then enters supervisor mode, erases each target sector, and writes the image page by page,
 * reading one word back from each parameter-flash page; register lists are sent instead, one
 * command per tick. Progress and results go into a journal of text lines, and m_revision is bumped
 * on every change so that a view can refresh.
 */
#include "transfer/FlashTransfer.h"

#include "base/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tessel {

using namespace flash;

namespace {

constexpr const char* kLostConnection = "Lost connection. Operation aborted.\r\n";
constexpr const char* kAborted = "Operation aborted.\r\n";
constexpr const char* kTableNote =
    "Note: After uploading DPC/HPC/FFC/LUT files, a soft reset or power cycle is "
    "necessary for the changes to take effect.";
constexpr const char* kRegisterNote = "Note: After uploading RGS file, a soft reset or power cycle is "
                                      "necessary for the changes to take effect.";
// Sector-5 addresses where a flat-field table begins.
constexpr uint32_t kFfcFirstStart = 0x51200;
constexpr uint32_t kFfcSecondStart = 0x55200;
constexpr uint32_t kStbStart = 0x59200;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf truncates to the 256-byte buffer, so a longer message is cut short instead of
// overflowing.
std::string Format(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The debug output channel (stderr when enabled, and the log).
void Debug(const std::string& text) {
    if (kl::DebugOutputEnabled() || kl::KLIsOwnLogRecordNeeded(7, 0)) kl::DebugOutput(text);
}

// A parameter the camera lacks counts as false, while one that is present but unreadable gives
// whenUnreadable. CameraFactsOf therefore assumes no flat-field support, and the read-back assumes
// the table exists and reads it.
bool FlagOf(CCameraLink& link, const char* name, bool whenUnreadable) {
    if (!link.HasParam(name)) return false;
    int64_t value = 0;
    if (link.GetParamInt(name, value) != 0) return whenUnreadable;
    return value != 0;
}

bool TakesTableNote(int code) {
    return code == kTypeLut1 || code == kTypeLut2 || code == kTypeDpm || code == kTypeHpm || code == kTypeFfc;
}

} // namespace

CameraFacts CameraFactsOf(CCameraLink& link) {
    CameraFacts facts;
    facts.modelName = link.ModelName();
    facts.modelIndex = link.ModelIndex();
    facts.seriesTag = link.SeriesTag();
    facts.color = link.IsColor();
    facts.lineSizeLimit = link.LineSizeLimit();
    facts.frameSizeLimit = link.FrameSizeLimit();
    facts.ffcSupported = FlagOf(link, "FFC_X_supported", false) || FlagOf(link, "FFC_Y_supported", false);
    return facts;
}

CFlashTransfer::CFlashTransfer(CCameraLink& link, Operator& op, flash::Hooks hooks)
    : m_link(link), m_op(op), m_hooks(std::move(hooks)) {}

// ---------------------------------------------------------------------------
// starting and stopping

int CFlashTransfer::Load(int code, const std::string& path, const CameraFacts& camera) {
    // A second start while one is running returns kConvertCancelled and leaves the running
    // transfer untouched.
    if (m_bLoad || IsBusy()) {
        KLOG(1, 0, "Load File while a transfer runs: ignored");
        return kConvertCancelled;
    }
    m_journal.clear();
    // m_bLoad is set before the conversion, so a Load or Start that arrives while the conversion
    // runs is refused by the check above.
    m_bLoad = true;
    ++m_revision;
    ConvertResult result = LoadUploadFile(code, path, camera, m_op);
    if (!result.Ok()) {
        // A failed conversion clears the flag again so that a later Load can run.
        m_bLoad = false;
        return result.status;
    }
    begin(std::move(result.image), result.report, true);
    return kConvertOk;
}

void CFlashTransfer::Start(UploadImage image, const ConvertReport& report) {
    if (m_bLoad || IsBusy()) return;
    begin(std::move(image), report, true);
}

void CFlashTransfer::StartErase() {
    if (m_bLoad || IsBusy()) return;
    begin(EraseOnlyImage(), {}, true);
}

void CFlashTransfer::StartZero() {
    if (m_bLoad || IsBusy()) return;
    begin(ZeroImage(), {}, true);
}

void CFlashTransfer::begin(UploadImage image, const ConvertReport& report, bool clearProgressText) {
    m_journal.clear();
    for (const std::string& note : report.notes) append(note);
    const size_t dropped = report.droppedEntries, skipped = report.skippedLines;
    const bool one = dropped == 1;
    // With one dropped entry of a table this reads "1 entry beyond the end of its area is not
    // written"; with three it reads "3 entries beyond the end of their area are not written".
    if (dropped)
        append(image.code == kTypeRegisterList
                   ? Format("%zu byte%s of the file %s not sent", dropped, one ? "" : "s", one ? "is" : "are")
                   : Format("%zu entr%s beyond the end of %s area %s not written", dropped, one ? "y" : "ies",
                            one ? "its" : "their", one ? "is" : "are"));
    if (skipped)
        append(Format("%zu line%s of the file %s skipped", skipped, skipped == 1 ? "" : "s",
                      skipped == 1 ? "is" : "are"));

    m_image = std::move(image);
    m_code = m_image.code;
    m_uploadLength = m_image.UploadLength();
    m_bLoad = true;
    // Every per-run field is reset here, so a transfer started after a stopped or cancelled one
    // begins again at the first sector and page.
    m_nCurIndx = 0;
    m_bLoadStarted = false;
    m_nIter = 0;
    m_pageCount = 0;
    m_lastPageResult = 0;
    m_readBackAddress = kSector5Base;
    m_eraseIndex = 0;
    m_eraseBegun = false;
    m_erased = false;
    m_supervisor = false;
    m_busyTimedOut = false;
    m_fwVersion = 0;
    m_progress = {};
    if (clearProgressText) m_progressText.clear();
    m_outcome = Outcome::Running;

    const FlashKind kind = m_image.target.flash;
    const bool hasTarget = kind == FlashKind::RegisterCommands ||
                           ((kind == FlashKind::Parameter || kind == FlashKind::Configuration) &&
                            m_image.target.sectorCount > 0);
    if (!hasTarget) {
        // No flash for this type (an image of another kind of firmware): the
        // first step stops.
        KLOG(1, 0, "File type %d has no flash target: the transfer stops", m_code);
        m_nIter = 33;
    }
    // Read-back runs only when the image asks for it and has a flash target; otherwise the first
    // tick goes straight to erasing.
    if (m_image.readBack && hasTarget) {
        m_ffcX = FlagOf(m_link, "FFC_X_supported", true);
        m_ffcY = FlagOf(m_link, "FFC_Y_supported", true);
        setTimer(TimerKind::ReadBack, kReadBackPeriodMs);
    } else {
        // An erase-only run ticks at the slow period; other uploads use the upload period.
        setTimer(TimerKind::Transfer, m_code == kTypeEraseDpmFfc ? kSlowPeriodMs : kUploadPeriodMs);
    }
    KLOG(2, 0, "Set Timer m_bLoad = %d", m_bLoad ? 1 : 0);
}

CFlashTransfer::~CFlashTransfer() {
    stopWait();
}

void CFlashTransfer::Cancel() {
    // Does nothing when idle; it leaves supervisor mode only if it was entered, and it empties the
    // image.
    if (!m_bLoad && !IsBusy()) return;
    stopWait();
    setTimer(TimerKind::None, 0);
    if (m_supervisor) supervisor(false);
    m_bLoad = false;
    m_image = UploadImage{};
    // An index of -1 makes stepFlash and stepRegisters treat any later tick as stopped.
    m_nCurIndx = -1;
    m_nIter = 0;
    m_pageCount = 0;
    m_lastPageResult = 0;
    m_bLoadStarted = false;
    m_progress.position = 0;
    append(kAborted);
    KLOG(2, 0, "Transfer cancelled");
    finish(Outcome::Cancelled);
}

void CFlashTransfer::Step() {
    // A message box shown by a step runs an event loop in which the window's
    // timer may fire again: that tick must not start a second step.
    if (m_stepping) return;
    m_stepping = true;
    // The guard clears m_stepping on every exit from Step, including the early return for
    // TimerKind::None.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_stepping};
    switch (m_timer) {
    case TimerKind::None:
        return;
    case TimerKind::ReadBack:
        stepReadBack();
        break;
    case TimerKind::Transfer:
        if (m_code == kTypeRegisterList)
            stepRegisters();
        else
            stepFlash();
        break;
    }
    // A tick with no timer returns above without bumping the revision.
    ++m_revision;
}

void CFlashTransfer::setTimer(TimerKind kind, int periodMs) {
    m_timer = kind;
    m_timerPeriod = kind == TimerKind::None ? 0 : periodMs;
}

void CFlashTransfer::finish(Outcome outcome) {
    m_outcome = outcome;
    ++m_revision;
}

// ---------------------------------------------------------------------------
// journal and progress

void CFlashTransfer::append(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    m_journal.push_back(std::move(text));
    ++m_revision;
}

void CFlashTransfer::replaceLast(const std::string& line) {
    // Used to overwrite the " " placeholder line or the previous status line in place.
    if (!m_journal.empty()) m_journal.pop_back();
    append(line);
}

std::string CFlashTransfer::JournalText() const {
    std::string text;
    for (size_t i = 0; i < m_journal.size(); ++i) {
        if (i) text += '\n';
        text += m_journal[i];
    }
    return text;
}

void CFlashTransfer::setProgressText(double done, double total) {
    // The caller passes KB values: 512 of 1024 words, each times 4/1024, shows "2.00KB/4.00KB".
    m_progressText = Format("%.2fKB/%.2fKB", done, total);
}

// ---------------------------------------------------------------------------
// camera traffic

int CFlashTransfer::supervisor(bool on) {
    const Frame7 frame = WriteFrame(kSupervisorMode, on ? kSupervisorCode : 0);
    const int result = m_link.SendRawCommand(frame);
    // Only a mode change the camera accepts is recorded, so Cancel and readBackFailed send the
    // leave command only after an entry.
    if (result == 0) m_supervisor = on;
    return result;
}

int CFlashTransfer::waitStatus(uint16_t statusRegister, bool erase) {
    // Erase waits sleep between reads and have no read limit; page waits poll back to back,
    // bounded by kPageBusyReadLimit reads and kPageBusyLimitMs.
    const int result = WaitFlashStatus(m_link, statusRegister, erase ? kEraseStatusPeriodMs : 0,
                                       erase ? kEraseBusyLimitMs : kPageBusyLimitMs,
                                       erase ? 0 : kPageBusyReadLimit, m_hooks);
    if (erase) Debug(Format("EraseSector ,nRet = %d\n", result));
    // Callers check this after the call to tell a busy timeout from other failures when they
    // choose their message.
    m_busyTimedOut = result == kStatusBusy;
    return result;
}

// A flash that an interrupted transfer left in the middle of an operation
// refuses every command until it ends: the transfer waits for it first.
int CFlashTransfer::waitReady() {
    const int result =
        WaitFlashReady(m_link, configurationFlash() ? kEpcsFlashStatus : kParamFlashStatus, m_hooks);
    m_busyTimedOut = result == kStatusBusy;
    return result;
}

int CFlashTransfer::eraseSector(int sector) {
    const uint16_t control = configurationFlash() ? kEpcsFlashControl : kParamFlashControl;
    const uint16_t status = configurationFlash() ? kEpcsFlashStatus : kParamFlashStatus;
    const int result =
        m_link.SendRawCommand2(WriteFrame(control, Control(kErase, static_cast<uint32_t>(sector) << 16)));
    if (result != 0) return result;
    return waitStatus(status, true);
}

int CFlashTransfer::writePage(size_t firstWord) {
    const bool config = configurationFlash();
    const uint16_t control = config ? kEpcsFlashControl : kParamFlashControl;
    const uint16_t status = config ? kEpcsFlashStatus : kParamFlashStatus;

    const PageImage page = BuildPage(m_image, firstWord);
    std::array<uint8_t, kBulkFrameSize> frame{};
    // Frame layout: the code, a zero, the flash selector (1 for configuration flash), the page
    // from byte 3 on, and the page checksum in the last byte.
    frame[0] = kBulkFrameCode;
    frame[1] = 0x00;
    frame[2] = config ? 0x01 : 0x00;
    std::copy(page.begin(), page.end(), frame.begin() + 3);
    frame[kBulkFrameSize - 1] = CalcCheckSumPage(page);

    int result = m_link.SendRawCommand2(frame);
    Debug(Format("Bulk,nRet = %d\n", result));
    if (result != 0) return result;
    result = waitStatus(status, false);
    Debug(Format(config ? "Bulk readStatusEPCS ,nRet = %d\n" : "Bulk readStatus ,nRet = %d\n", result));
    // The error bits stay set until the next flash command: after a failed
    // program they belong to that program, not to this page. Only the
    // program's own status below decides (else a retry could never succeed).
    if (result == link::kFlashStatusBit1 || result == link::kFlashStatusBit2)
        KLOG(2, 0, "Page %zu: error bits %d of the previous command ignored", firstWord / kPageWords, result);
    else if (result != 0)
        return result;

    const uint32_t pageNumber = static_cast<uint32_t>(firstWord / kPageWords);
    // Pages are counted from the target's first sector, 256 pages per sector: with firstSector 5,
    // page 0x103 falls in sector 6 at address 0x060300.
    const uint32_t sector = static_cast<uint32_t>(m_image.target.firstSector) + (pageNumber >> 8);
    const uint32_t address = sector << 16 | (pageNumber & 0xFF) << 8;
    result = m_link.SendRawCommand2(WriteFrame(control, Control(kProgram, address)));
    Debug(Format(config ? "writePageEPCS,nRet = %d\n" : "writePage,nRet = %d\n", result));
    if (result != 0) return result;
    result = waitStatus(status, false);
    Debug(Format(config ? "writePageEPCS readStatusEPCS,nRet = %d\n" : "writePage readStatus,nRet = %d\n",
                 result));
    // Configuration-flash pages are not read back, because readWord uses only the parameter flash
    // registers.
    if (result != 0 || config) return result;
    return checkPage(page, address);
}

// The program command carries no checksum: a changed address byte programs
// another page and leaves this one erased, and the flash status cannot tell.
// One word of the page that differs from erased flash is read back.
int CFlashTransfer::checkPage(const PageImage& page, uint32_t address) {
    // Only the first word that differs from 0xFFFFFFFF is checked; a page of all 0xFF bytes
    // returns 0 without any read.
    for (uint32_t k = 0; k < kPageWords; ++k) {
        const uint32_t expected = uint32_t{page[4 * k]} << 24 | uint32_t{page[4 * k + 1]} << 16 |
                                  uint32_t{page[4 * k + 2]} << 8 | page[4 * k + 3];
        if (expected == 0xFFFFFFFFu) continue;
        const uint32_t at = address + 4 * k;
        uint32_t word = 0;
        if (const int result = ReadAgreed([&](uint32_t& w) { return readWord(at, w); }, word, kPageReads))
            return result;
        if (word == expected) return 0;
        KLOG(1, 0, "Page 0x%05X: word %u reads back as %08X, programmed %08X", address, k, word, expected);
        return kPageNotHeld;
    }
    return 0;
}

int CFlashTransfer::readWord(uint32_t address, uint32_t& word) {
    // Two exchanges: a read command on the control register loads the word into the data register,
    // and a bulk read of that register returns it.
    int result = m_link.SendRawCommand2(WriteFrame(kParamFlashControl, Control(kRead, address)));
    if (result != 0) return result;
    const Frame3 frame = ReadFrame(kParamFlashData);
    CCameraLink::Response response{};
    uint32_t length = 0;
    result = BulkTransact(m_link, frame, response, length, PostWriteDelay(frame), m_hooks);
    if (result != 0) return result;
    word = DataWord(response);
    return 0;
}

// ---------------------------------------------------------------------------
// read-back of the rest of sector 5

void CFlashTransfer::stepReadBack() {
    // At the end of sector 5 the phase hands over to the transfer at the slow period; stepErase
    // enters supervisor mode again on its first tick.
    if (m_readBackAddress >= kSector5End) {
        stopWait();
        supervisor(false);
        setTimer(TimerKind::Transfer, kSlowPeriodMs);
        return;
    }
    // Only the first tick enters supervisor mode and waits for a busy flash.
    if (m_readBackAddress == kSector5Base) {
        if (const int result = supervisor(true)) return readBackFailed(result, m_readBackAddress);
        if (const int result = waitReady()) return readBackFailed(result, m_readBackAddress);
    }
    // The area the file supplies is not read; nor is a flat-field table the
    // camera does not have (it is written as zeros).
    auto jumps = [this](uint32_t& address) {
        // The X check runs first so that two skips chain: with neither table, 0x51200 moves to
        // 0x55200 and then to 0x59200.
        if (address == kFfcFirstStart && !m_ffcX) address = kFfcSecondStart;
        if (address == kFfcSecondStart && !m_ffcY) address = kStbStart;
    };
    // The supplied range is kept in words and converted to bytes here: first 0x480 and count 0x400
    // cover 0x51200 up to 0x52200.
    const uint32_t suppliedFirst = kSector5Base + 4 * static_cast<uint32_t>(m_image.supplied.first);
    const uint32_t suppliedEnd = suppliedFirst + 4 * static_cast<uint32_t>(m_image.supplied.count);
    if (m_readBackAddress >= suppliedFirst && m_readBackAddress < suppliedEnd) {
        m_readBackAddress = suppliedEnd;
        jumps(m_readBackAddress);
    }
    // A jump can land exactly on the end; the next tick then finishes the phase.
    if (m_readBackAddress >= kSector5End) return;

    const uint32_t address = m_readBackAddress;
    // One indicator for the whole read-back, its text following the page
    // (an indicator torn down and raised again at every tick would flicker).
    const std::string text = Format("Prepare Data from page#%u", (address - kSector5Base) / 256);
    if (m_waitUp) {
        m_hooks.SetWaitText(text);
    } else {
        m_hooks.Wait().Start(text);
        m_waitUp = true;
    }
    m_hooks.Wait().KeepAlive();
    PageWords page{};
    uint32_t failedAt = address;
    if (const int result = readPage(address, page, failedAt)) return readBackFailed(result, failedAt);
    const size_t firstWord = (address - kSector5Base) / 4;
    // Words beyond the end of the image are read but not stored.
    for (size_t k = 0; k < kPageWords && firstWord + k < m_image.words.size(); ++k)
        m_image.words[firstWord + k] = page[k];
    // One 256-byte page per tick; the jumps are applied again so that the next tick starts on a
    // page that should be read.
    m_readBackAddress += 256;
    jumps(m_readBackAddress);
}

// A read answer carries no checksum: a byte changed on the line would go
// into the rewritten sector unnoticed. So each word is read until two reads in
// a row agree.
int CFlashTransfer::readPage(uint32_t address, PageWords& page, uint32_t& failedAt) {
    // Stops at the first word that fails and reports its address through failedAt.
    for (uint32_t k = 0; k < kPageWords; ++k) {
        const uint32_t at = address + 4 * k;
        if (const int result =
                ReadAgreed([&](uint32_t& w) { return readWord(at, w); }, page[k], kPageReads)) {
            if (result == kReadsDisagree)
                KLOG(1, 0, "Read back of 0x%05X gave other data at each of %d reads", at, kPageReads);
            failedAt = at;
            return result;
        }
    }
    return 0;
}

void CFlashTransfer::stopWait() {
    if (!m_waitUp) return;
    // The flag is cleared first, so repeated calls stop the indicator only once.
    m_waitUp = false;
    m_hooks.Wait().Stop();
}

void CFlashTransfer::readBackFailed(int result, uint32_t address) {
    stopWait();
    setTimer(TimerKind::None, 0);
    // A refused read would put a wrong word into the sector that is rewritten:
    // any failure ends the read-back.
    if (result < 0)
        append(kLostConnection);
    else if (m_busyTimedOut)
        append(Format("The flash stays busy longer than %u s. Operation aborted.\r\n", kReadyLimitMs / 1000));
    else if (result == kReadsDisagree)
        append(Format("Read back of 0x%05X gave other data at each of %d reads (a noisy line?). Operation "
                      "aborted.\r\n",
                      address, kPageReads));
    else
        append(Format("Read back of 0x%05X refused by the camera: errorCode <%d>. Operation aborted.\r\n",
                      address, result));
    if (m_supervisor) supervisor(false);
    m_bLoad = false;
    KLOG(1, 0, "Kill Read_0x50000. Read Error %d at 0x%05X", result, address);
    finish(Outcome::Stopped);
}

// ---------------------------------------------------------------------------
// flash transfer

void CFlashTransfer::stepFlash() {
    // The order matters: stopped first, then erasing until every sector is done, then completion
    // once the index passes the upload length, and otherwise the next page.
    if (m_nIter >= kMaxTries || m_nCurIndx < 0) return stop();
    if (!m_erased) return stepErase();
    if (static_cast<size_t>(m_nCurIndx) >= m_uploadLength) return complete();
    stepPage();
}

void CFlashTransfer::stop() {
    setTimer(TimerKind::None, 0);
    m_bLoad = false;
    const int result = supervisor(false);
    // A failure to leave supervisor mode is reported as a lost connection.
    append(result != 0 ? kLostConnection : kAborted);
    m_progress.position = 0;
    KLOG(1, 0, "LoadData2Camera <- stopped (m_nIter = %d, leaving supervisor mode: %d)", m_nIter, result);
    finish(Outcome::Stopped);
}

void CFlashTransfer::complete() {
    setTimer(TimerKind::None, 0);
    append("Done!");
    const int left = supervisor(false);
    m_bLoad = false;
    m_progress.position = 0;
    // Every page is in the flash, but a camera that does not take the end of
    // the work (or, for firmware, does not come back after the reset) has
    // not been seen to finish: the transfer does not count as completed.
    bool ok = left == 0;
    if (!ok) append(Format("Leaving supervisor mode failed with errorCode <%d>. Lost connection.\r\n", left));
    if (ok && (m_code == kTypeFirmwareOther || m_code == kTypeFirmware)) ok = resetFpga();
    finish(ok ? Outcome::Completed : Outcome::Stopped);
    // The reset note is shown only after a successful table upload.
    if (ok && TakesTableNote(m_code)) m_op.Inform(kTableNote, "Tessel", Icon::Information);
    KLOG(2, 0, "LoadData2Camera <- end (%s)", ok ? "completed" : "the camera did not finish");
}

void CFlashTransfer::stepErase() {
    const FlashTarget& target = m_image.target;
    if (!m_eraseBegun) {
        append("Erase sectors before programming\r\n");
        // Progress runs over the sectors, and the " " line is a placeholder that replaceLast
        // overwrites with each sector's status.
        m_progress = {0, target.sectorCount, 0};
        append(" ");
        if (supervisor(true) != 0) {
            setTimer(TimerKind::None, 0);
            m_bLoad = false;
            m_progress.position = 0;
            append(kAborted);
            finish(Outcome::Stopped);
            m_op.Inform("Error on SetSuperVisorMode", "Tessel", Icon::Error);
            return;
        }
        // Set before waitReady so that a later tick does not enter supervisor mode a second time.
        m_eraseBegun = true;
        if (const int ready = waitReady(); ready != 0) {
            replaceLast(m_busyTimedOut
                            ? Format("The flash stays busy longer than %u s\r\n", kReadyLimitMs / 1000)
                            : Format("Flash status read failed with errorCode <%d>\r\n", ready));
            m_nIter = 33; // the next step stops
            return;
        }
    }
    const int sector = target.firstSector + m_eraseIndex;
    // One sector per tick, with retries inside the same tick until m_nIter passes kMaxTries.
    while (m_nIter <= kMaxTries) {
        const int result = eraseSector(sector);
        // A busy timeout stops at once instead of counting as a retry that would wait the full
        // limit again.
        if (m_busyTimedOut) {
            replaceLast("Error in Sector Erase\r\n");
            append(Format("Sector# 0x%02X: the flash stays busy longer than %u s\r\n", sector,
                          kEraseBusyLimitMs / 1000));
            m_nIter = 33;
            return;
        }
        if (result == 0) {
            m_progress.position = m_eraseIndex + 1;
            replaceLast(Format("Sector# 0x%02X erased\r\n", sector));
            m_nIter = 0;
            break;
        }
        ++m_nIter;
        replaceLast("Error in Sector Erase\r\n");
        KLOG(1, 0, "Sector 0x%02X erase failed: %d", sector, result);
    }
    if (m_nIter > kMaxTries) {
        m_nIter = 5; // the next step stops
        return;
    }
    // More sectors remain, so the next tick erases the next one.
    if (++m_eraseIndex < target.sectorCount) return;
    m_erased = true;
    // An erase-only run writes no pages; the index set here makes stepFlash complete.
    if (m_code == kTypeEraseDpmFfc) {
        m_nCurIndx = static_cast<long>(m_uploadLength); // the next step completes
        return;
    }
    // The first page is written in the same tick as the last erase.
    beginPages();
    stepPage();
}

void CFlashTransfer::beginPages() {
    // The page count rounds up, so a partly filled last page is still written.
    m_pageCount = (m_uploadLength + kPageWords - 1) / kPageWords;
    m_progress = {0, static_cast<int>(m_uploadLength), 2};
    m_bLoadStarted = true;
    m_nIter = 0;
    m_lastPageResult = 0;
    append(" ");
}

void CFlashTransfer::stepPage() {
    if (m_nIter >= kMaxTries) return;
    const size_t first = static_cast<size_t>(m_nCurIndx);
    const int result = writePage(first);
    if (result == 0) {
        m_nCurIndx += static_cast<long>(kPageWords);
        m_progress.position = static_cast<int>(m_nCurIndx);
        // After a success the previous line is replaced, so a run of successes keeps a single
        // line. The first page replaces the placeholder from beginPages, and an error line is
        // kept.
        if (m_lastPageResult == 0 && !m_journal.empty()) m_journal.pop_back();
        m_nIter = 0;
        append(Format("Page <%ld> from <%zu> written \r\n", m_nCurIndx / static_cast<long>(kPageWords),
                      m_pageCount));
    } else {
        // A failed page is retried at the same index on the next tick; m_nIter counts consecutive
        // failures.
        ++m_nIter;
        append(Format("Page <%zu> from <%zu> written with errorCode <%d> <0x%08x>\r\n", first / kPageWords,
                      m_pageCount, result, static_cast<unsigned>(result)));
        if (result == kPageNotHeld)
            append(Format("Page <%zu> does not read back as it was programmed\r\n", first / kPageWords));
        if (m_busyTimedOut) {
            append(Format("Page <%zu>: the flash stays busy longer than %u ms\r\n", first / kPageWords,
                          kPageBusyLimitMs));
            m_nIter = 33;
        }
    }
    m_lastPageResult = result;
    // Progress is kept in 4-byte words and converted to KB.
    setProgressText(static_cast<double>(m_nCurIndx) * 4 / 1024,
                    static_cast<double>(m_uploadLength) * 4 / 1024);
}

bool CFlashTransfer::resetFpga() {
    // The indicator stays up for the whole reset and the polls that follow.
    WaitScope wait(m_hooks.Wait(), "Reset FPGA. Please Wait");
    CCameraLink::Response response{};
    uint32_t length = 0;
    uint32_t old = 0, last = 0;
    bool answered = false;
    const Frame3 readVersion = ReadFrame(kFwMajorVer);
    // If this read fails, old stays 0 and any answer after the reset counts as a change.
    if (m_link.SendRawCommand(readVersion, response, &length) == 0) old = last = DataWord(response);

    if (const int refused = supervisor(true)) {
        append("Reset FPGA\r\n");
        append(Format("Supervisor mode refused with errorCode <%d>: the FPGA was not reset; power-cycle the "
                      "camera to start the new firmware.\r\n",
                      refused));
        return false;
    }
    // A failure here is only logged; the version polls below decide the outcome.
    int result =
        m_link.SendRawCommand(WriteFrame(kRuConfig, kRuReload), response, &length, kResetReplyWaitMs);
    if (result != 0)
        Debug(Format("ResetFPGA ,nRet = %d resp=0x<%2x%2x>\n", result, response[0], response[1]));

    // Polling stops at the first answer with a changed version. Answers with an unchanged version
    // still count as answered, so after kVersionPolls the last answered version is reported.
    for (int i = 0; i < kVersionPolls; ++i) {
        m_hooks.Sleep(kVersionPollPeriodMs);
        result = m_link.SendRawCommand(readVersion, response, &length, kVersionReplyWaitMs);
        if (result != 0) {
            Debug(Format("ResetFPGA ,nRet = %d\n", result));
            continue;
        }
        const uint32_t version = DataWord(response);
        Debug(Format("%08X ->%08XResetFPGA ,nRet = %d\n", old, version, result));
        last = version;
        answered = true;
        if (version != old) break;
    }
    const int left = supervisor(false);
    m_fwVersion = last;
    append("Reset FPGA\r\n");
    if (!answered) {
        append("The camera did not answer after the FPGA reset: its firmware version is unknown.\r\n");
        return false;
    }
    append(Format("Current version of FW: %02X.%02X.%02X.%01X\r\n", (last >> 16) & 0xFF, (last >> 8) & 0xFF,
                  last & 0xFF, last >> 28));
    if (left != 0) {
        append(Format("Leaving supervisor mode failed with errorCode <%d>.\r\n", left));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// register lists

void CFlashTransfer::stepRegisters() {
    const std::vector<uint8_t>& bytes = m_image.commandBytes;
    // Too many failed commands in a row, or a cancelled index, ends the list.
    if (m_nIter >= kMaxTries || m_nCurIndx < 0) {
        setTimer(TimerKind::None, 0);
        m_bLoad = false;
        m_progress.position = 0;
        append(kAborted);
        KLOG(1, 0, "LoadData2Camera <- Aborted");
        finish(Outcome::Stopped);
        return;
    }
    const size_t at = static_cast<size_t>(m_nCurIndx);
    if (at >= bytes.size()) {
        setTimer(TimerKind::None, 0);
        m_bLoad = false;
        m_progress.position = 0;
        append("Uploading is finished successfully.\r\n");
        finish(Outcome::Completed);
        m_op.Inform(kRegisterNote, "Tessel", Icon::Information);
        KLOG(2, 0, "LoadData2Camera <- end");
        return;
    }
    m_progress.minimum = 0;
    m_progress.maximum = static_cast<int>(bytes.size());
    // The first byte of a command determines its length; 0 means the byte does not start any known
    // command.
    const size_t length = RegisterCommandLength(bytes[at]);
    if (length == 0 || at + length > bytes.size()) {
        // Not a command: the list ends here and nothing more is sent.
        KLOG(1, 0, "Register list ends at byte %zu (0x%02X)", at, bytes[at]);
        m_nCurIndx = static_cast<long>(bytes.size());
        return;
    }
    const std::span<const uint8_t> frame(bytes.data() + at, length);
    CCameraLink::Response response{};
    uint32_t answer = 0;
    const int result = m_link.SendRawCommand(frame, response, &answer);
    // Success needs both a transport result of 0 and an acknowledgement as the first answer byte.
    const bool ok = result == 0 && answer >= 1 && response[0] == link::kAck;
    if (ok) {
        m_nIter = 0;
        m_nCurIndx += static_cast<long>(length);
        m_progress.position = static_cast<int>(m_nCurIndx);
    } else {
        ++m_nIter;
    }
    // A 3-byte command is logged as code and address, and any other length as code, address and
    // four value bytes.
    std::string line = length == 3 ? Format("CMD <%02X %02X%02X>", frame[0], frame[1], frame[2])
                                   : Format("CMD <%02X %02X%02X %02X%02X%02X%02X>", frame[0], frame[1],
                                            frame[2], frame[3], frame[4], frame[5], frame[6]);
    if (ok)
        line += " \r\n";
    else
        line += Format(" written:errCode <%d> <0x%08x>\r\n", result, static_cast<unsigned>(result));
    append(line);
    std::string reply = "rsp=<";
    // The dump of the reply is capped at the size of the response buffer.
    for (uint32_t i = 0; i < std::min<uint32_t>(answer, CCameraLink::kResponseSize); ++i)
        reply += Format("%02x", response[i]);
    append(reply + ">\r\n");
    // Register-list progress is counted in bytes, so it is divided by 1024 without the factor of
    // 4.
    setProgressText(static_cast<double>(m_nCurIndx) / 1024, static_cast<double>(bytes.size()) / 1024);
}

} // namespace tessel
