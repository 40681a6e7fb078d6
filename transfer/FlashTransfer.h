// The flash programming engine behind the Download Terminal: uploads a
// converted image into the camera's parameter or configuration flash, or sends
// a register list, one bounded step per call. The window calls Step() from its
// timer (Timer() says which timer and how often) and shows the journal and the
// progress; tests call Step() directly.
//
// A flash upload runs: [read-back of the rest of sector 5, one page per step,
// each word read until two reads in a row agree]
// -> erase, one sector per step -> pages, one per step, each parameter flash
// page checked by reading one of its words back -> completion (for
// firmware with the FPGA reset). Three failures in a row of a page (four of
// a sector erase) stop the transfer; a flash that stays busy longer than the
// bounds below stops it at once. Every stop leaves supervisor mode. The
// transfer completes only when the camera confirms the end: it leaves
// supervisor mode and, after firmware, answers again after the FPGA reset.
#pragma once

#include "base/Operator.h"
#include "link/CameraLink.h"
#include "transfer/Converters.h"
#include "transfer/FlashAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

// What the converters need to know of the connected camera, read from the link
// (the flat-field support flags are read from the camera).
CameraFacts CameraFactsOf(CCameraLink& link);

class CFlashTransfer {
public:
    enum class TimerKind { None, Transfer, ReadBack };
    enum class Outcome { None, Running, Completed, Stopped, Cancelled };

    // Timer periods.
    static constexpr int kUploadPeriodMs = 30;   // uploads, register lists, "Zero DPM-FFC"
    static constexpr int kReadBackPeriodMs = 30; // the read-back of sector 5
    static constexpr int kSlowPeriodMs = 50;     // "Erase DPM-FFC" and the transfer after a read-back
    // Flash status waits: erase polls every 100 ms; pages poll back to back.
    static constexpr uint32_t kEraseStatusPeriodMs = 100;
    static constexpr uint32_t kEraseBusyLimitMs = 20000;
    static constexpr uint32_t kPageBusyLimitMs = 1000;
    static constexpr int kPageBusyReadLimit = 2000;
    // FPGA reset after a firmware upload.
    static constexpr uint32_t kResetReplyWaitMs = 1000;
    static constexpr uint32_t kVersionReplyWaitMs = 200;
    static constexpr uint32_t kVersionPollPeriodMs = 100;
    static constexpr int kVersionPolls = 30;
    // Failures in a row of one step that stop the transfer.
    static constexpr int kMaxTries = 3;
    // Reads of one read-back word, at most, to get the same word twice in a row.
    static constexpr int kPageReads = 4;

    struct Progress {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
    };

    CFlashTransfer(CCameraLink& link, Operator& op, flash::Hooks hooks = {});
    ~CFlashTransfer();
    CFlashTransfer(const CFlashTransfer&) = delete;
    CFlashTransfer& operator=(const CFlashTransfer&) = delete;

    void SetHooks(flash::Hooks hooks) { m_hooks = std::move(hooks); }

    // "Load File": converts the file (messages go to the operator) and starts
    // the transfer. Returns the conversion status: 0 when a transfer started.
    int Load(int code, const std::string& path, const CameraFacts& camera);
    // Starts a converted image; the report's notes go into the journal.
    void Start(UploadImage image, const ConvertReport& report = {});
    // "Erase DPM-FFC" and "Zero DPM-FFC".
    void StartErase();
    void StartZero();
    // Stops a running transfer at once: supervisor mode is left, no reset, no
    // closing note.
    void Cancel();

    // One step of the running timer; does nothing when no timer runs.
    void Step();

    // The timer the window should run, and its period (0: none).
    TimerKind Timer() const { return m_timer; }
    int TimerPeriodMs() const { return m_timerPeriod; }

    // --- state ---------------------------------------------------------------
    bool IsLoading() const { return m_bLoad; }
    bool IsBusy() const { return m_timer != TimerKind::None; }
    Outcome GetOutcome() const { return m_outcome; }
    int Code() const { return m_code; }
    size_t UploadLength() const { return m_uploadLength; }
    long CurIndex() const { return m_nCurIndx; }
    bool LoadStarted() const { return m_bLoadStarted; }
    int Iter() const { return m_nIter; }
    size_t PageCount() const { return m_pageCount; }
    int LastPageResult() const { return m_lastPageResult; }
    uint32_t ReadBackAddress() const { return m_readBackAddress; }
    const UploadImage& Image() const { return m_image; }
    // The firmware version read after the FPGA reset.
    uint32_t FirmwareVersion() const { return m_fwVersion; }

    // The journal: one entry per line, without line ends.
    const std::vector<std::string>& Journal() const { return m_journal; }
    std::string JournalText() const;
    // Grows with every change of the journal, the progress or the state.
    uint64_t Revision() const { return m_revision; }
    const Progress& GetProgress() const { return m_progress; }
    const std::string& ProgressText() const { return m_progressText; }

private:
    void begin(UploadImage image, const ConvertReport& report, bool clearProgressText);
    void setTimer(TimerKind kind, int periodMs);
    void append(const std::string& line);
    void replaceLast(const std::string& line);
    void setProgressText(double done, double total);
    void finish(Outcome outcome);

    // flash uploads
    void stepReadBack();
    void stepFlash();
    void stepErase();
    void stepPage();
    void stop();
    void complete();
    // True when the camera came back after the reset and left supervisor mode.
    bool resetFpga();
    using PageWords = std::array<uint32_t, kPageWords>;
    int readPage(uint32_t address, PageWords& page, uint32_t& failedAt);
    void readBackFailed(int result, uint32_t address);
    void stopWait();
    void beginPages();

    // register lists
    void stepRegisters();

    // camera traffic
    int supervisor(bool on);
    int eraseSector(int sector);
    int writePage(size_t firstWord);
    // The result of a programmed page that does not read back as written.
    static constexpr int kPageNotHeld = 0x10001;
    int checkPage(const PageImage& page, uint32_t address);
    int waitStatus(uint16_t statusRegister, bool erase);
    int waitReady();
    int readWord(uint32_t address, uint32_t& word);
    bool configurationFlash() const { return m_image.target.flash == FlashKind::Configuration; }

    CCameraLink& m_link;
    Operator& m_op;
    flash::Hooks m_hooks;

    // transfer state
    bool m_bLoad = false;
    int m_code = -1;
    UploadImage m_image;
    size_t m_uploadLength = 0;
    long m_nCurIndx = -1;
    bool m_bLoadStarted = false;
    int m_nIter = 0;
    size_t m_pageCount = 0;
    int m_lastPageResult = 0;
    uint32_t m_readBackAddress = flash::kSector5Base;
    bool m_ffcX = true, m_ffcY = true; // the camera holds the flat-field tables (read-back)
    int m_eraseIndex = 0;              // next sector of the erase phase
    bool m_eraseBegun = false;
    bool m_erased = false;
    bool m_supervisor = false; // supervisor mode was entered and not yet left
    bool m_busyTimedOut = false;
    bool m_waitUp = false; // the read-back's wait indicator is shown
    bool m_stepping = false;
    uint32_t m_fwVersion = 0;
    Outcome m_outcome = Outcome::None;

    TimerKind m_timer = TimerKind::None;
    int m_timerPeriod = 0;

    std::vector<std::string> m_journal;
    Progress m_progress;
    std::string m_progressText;
    uint64_t m_revision = 0;
};

} // namespace tessel
