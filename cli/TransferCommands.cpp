// The flash commands: uploads, the two service commands of the defect map
// area and the defect map read-back, run on the transfer engine one step at a
// time with the pauses the Download Terminal's timers make.
#include "cli/Commands.h"
#include "cli/Progress.h"

#include "base/Profile.h"
#include "transfer/FlashTransfer.h"
#include "transfer/PixelMapReader.h"

#include <QJsonArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace tessel::cli {

namespace {

// Pairs a name given on the command line with the file type code the transfer engine takes; names
// are compared exactly, so "DPM" is not "dpm".
struct UploadType {
    const char* name;
    int code;
};
// Searched in order by uploadCode; the usage text thrown there spells out the same names, so a new
// entry needs that message changed too.
constexpr UploadType kUploadTypes[] = {
    {"dpm", kTypeDpm},   {"hpm", kTypeHpm},     {"ffc", kTypeFfc},          {"lut1", kTypeLut1},
    {"lut2", kTypeLut2}, {"fw", kTypeFirmware}, {"rgs", kTypeRegisterList}, {"combined", kTypeDpmFfcSet},
};

// Returns the code of the first entry whose name matches. An unknown name ends with a Usage exit
// before any link or file is touched.
int uploadCode(const std::string& name) {
    for (const UploadType& t : kUploadTypes)
        if (name == t.name) return t.code;
    throw CliError(Exit::Usage,
                   "no upload type '" + name + "': dpm, hpm, ffc, lut1, lut2, fw, rgs or combined");
}

// Strips any run of trailing CR and LF, so "Done\r\n" becomes "Done"; line ends inside the text
// stay.
std::string withoutLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// Prints the journal as it grows. Only the last entry of the journal is ever
// replaced (the page line that counts up), so every entry before it is final.
class JournalPrinter {
public:
    // Holds references only: the printer and the bar must outlive it, as the locals in runTransfer
    // do.
    JournalPrinter(Printer& out, ProgressBar& bar) : m_out(out), m_bar(bar) {}

    // While not final, the last entry is held back because the engine may still rewrite it. With
    // five entries that are not final, indices 0 to 3 are printed; the final call adds index 4.
    void Update(const std::vector<std::string>& journal, bool final) {
        // Without this reset m_printed would stay past the new journal's end, and nothing of it
        // would print until it grew longer than the old one.
        if (journal.size() < m_printed) m_printed = 0; // cleared by a new start
        const size_t upTo = final ? journal.size() : (journal.empty() ? 0 : journal.size() - 1);
        for (; m_printed < upTo; ++m_printed) {
            const std::string line = withoutLineEnd(journal[m_printed]);
            // A skipped blank entry still counts as handled, so it is not looked at again.
            if (line.find_first_not_of(' ') == std::string::npos) continue; // a placeholder
            m_bar.Clear();
            m_out.Line(line);
            // Flushed per line so the journal appears as it grows even when standard output is a
            // pipe or file and so fully buffered.
            std::fflush(stdout);
        }
    }

private:
    Printer& m_out;
    ProgressBar& m_bar;
    // Index of the next journal entry to print, which is also the number of entries already
    // handled.
    size_t m_printed = 0;
};

// The journal's last words: the last failure line and the closing line.
std::string journalCause(const std::vector<std::string>& journal) {
    // Only entries with something besides spaces after their line ends are removed.
    std::vector<std::string> lines;
    for (const std::string& entry : journal)
        if (std::string line = withoutLineEnd(entry); line.find_first_not_of(' ') != std::string::npos)
            lines.push_back(line);
    // Every entry blank, or no entries at all.
    if (lines.empty()) return "no journal";
    std::string cause = lines.back();
    // Walks back from the second-to-last line and prepends the nearest one containing "rror" or
    // "failed". Lines [A, "Write error", B, "Stopped"] give "Write error; Stopped". The search
    // starts below the last line, so that line is never doubled.
    for (size_t i = lines.size() - 1; i-- > 0;) {
        const std::string& l = lines[i];
        if (l.find("rror") != std::string::npos || l.find("failed") != std::string::npos) {
            cause = l + "; " + cause;
            break;
        }
    }
    return cause;
}

// Steps the engine until it stops; prints the journal and the progress.
void runTransfer(Context& c, CFlashTransfer& t, const std::string& what) {
    // The printer keeps a reference to the bar, so the bar is declared first.
    ProgressBar bar;
    JournalPrinter journal(c.out, bar);
    bool interrupted = false;
    while (t.IsBusy()) {
        // Checked before the sleep, so an interrupt does not wait out another timer period.
        if (Interrupted()) {
            t.Cancel(); // leaves supervisor mode
            interrupted = true;
            break;
        }
        // A negative period is taken as no pause. Each turn makes exactly one Step, so the
        // engine's own timer period sets the pace.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, t.TimerPeriodMs())));
        t.Step();
        journal.Update(t.Journal(), false);
        // A finished transfer resets its progress: the bar keeps the last state.
        if (!t.IsBusy()) break;
        // Read only while the engine is busy, after the break above.
        const auto& p = t.GetProgress();
        bar.Update(p.minimum, p.maximum, p.position, t.ProgressText());
    }
    bar.Finish();
    // The final update prints the entry that was held back while it could still change.
    journal.Update(t.Journal(), true);

    // Written to the result even when the command then fails, so the JSON error object sits beside
    // the journal; blank entries are dropped as in journalCause.
    QJsonArray lines;
    for (const std::string& entry : t.Journal())
        if (std::string line = withoutLineEnd(entry); line.find_first_not_of(' ') != std::string::npos)
            lines.append(Q(line));
    c.out.Result()["journal"] = lines;
    const CFlashTransfer::Outcome outcome = t.GetOutcome();
    c.out.Result()["completed"] = outcome == CFlashTransfer::Outcome::Completed;
    // An interrupt outranks the outcome, even when the cancelled transfer reports something else.
    if (interrupted) throw CliError(Exit::Interrupted, what + ": interrupted; the transfer was cancelled");
    if (outcome == CFlashTransfer::Outcome::Completed) return;
    // A stopped transfer counts as a lost camera when the link is no longer connected; otherwise
    // it counts as a failure. Either way the journal's last words give the cause.
    const Exit exit = c.session.Link().IsConnected() ? Exit::Failed : Exit::NoCamera;
    throw CliError(exit, what + " stopped: " + journalCause(t.Journal()));
}

// Only a positive Factory value in the profile allows the command; zero or less ends with
// NotPermitted and names the profile file.
void requireFactoryKey(const std::string& what) {
    if (Profile::GetInt(ini::Communications, "Factory") <= 0)
        throw CliError(Exit::NotPermitted,
                       what + ": not enabled: set Factory=1 in section [Communications] of " +
                           Profile::Path());
}

// Maps the status of a failed load to an exit; every status besides the two named ones means the
// file is bad.
Exit convertExit(int status) {
    switch (status) {
    case kConvertNoConverter:
        return Exit::Usage;
    case kConvertCancelled:
        return Exit::NotPermitted;
    default:
        return Exit::BadFile;
    }
}

} // namespace

// Operands are the type name and the file. The checks run in order: known name, type offered to
// this camera, file converted and loaded. Only then does the transfer run.
void RunUpload(Context& c) {
    const std::string& typeName = c.operands()[0];
    const std::string& path = c.operands()[1];
    const int code = uploadCode(typeName);
    const std::string what = "upload " + typeName + " " + path;
    CCameraLink& link = c.session.Link();
    CFlashTransfer transfer(link, c.op);
    const CameraFacts facts = CameraFactsOf(link);
    c.out.Result()["type"] = Q(typeName);
    c.out.Result()["file"] = Q(path);
    // The types the Download Terminal offers this camera (the combined set is
    // not in its list; its converter leaves out what the camera lacks).
    const std::vector<OfferedType> offered = OfferedFileTypes(facts);
    // A type the camera is not offered ends before the file is read. Flat-field files get the
    // specific reason.
    if (code != kTypeDpmFfcSet &&
        std::none_of(offered.begin(), offered.end(), [code](const OfferedType& t) { return t.code == code; }))
        throw CliError(Exit::Failed,
                       what + ": the camera (" + facts.modelName + ") takes no " + typeName +
                           (code == kTypeFfc ? " file: it has no flat-field correction" : " file"));

    // Messages raised during Load are collected. On failure they become the error text; on success
    // they are printed as error lines.
    c.op.BeginCapture();
    const int status = transfer.Load(code, path, facts);
    const auto captured = c.op.EndCapture();
    if (status != kConvertOk) {
        std::string why;
        // Each message is put on one line, and the messages are joined with "; ".
        for (const auto& m : captured) why += (why.empty() ? "" : "; ") + CliOperator::OneLine(m.text);
        // A cancelled load with no message gets the --yes hint.
        if (status == kConvertCancelled && why.empty()) why = "not confirmed: give --yes";
        // Last resort: the bare status number.
        if (why.empty()) why = "the file cannot be used (" + std::to_string(status) + ")";
        throw CliError(convertExit(status), what + ": " + why);
    }
    for (const auto& m : captured) c.out.Error("tessel-cli: " + CliOperator::OneLine(m.text));
    runTransfer(c, transfer, what);
}

void RunEraseDpmFfc(Context& c) {
    // Checked before the transfer is built, so a profile without the key never reaches the camera.
    requireFactoryKey("erase-dpm-ffc");
    CFlashTransfer transfer(c.session.Link(), c.op);
    transfer.StartErase();
    runTransfer(c, transfer, "erase-dpm-ffc");
}

void RunZeroDpmFfc(Context& c) {
    // Same gate as erase-dpm-ffc, with its own command name in the message.
    requireFactoryKey("zero-dpm-ffc");
    CFlashTransfer transfer(c.session.Link(), c.op);
    transfer.StartZero();
    runTransfer(c, transfer, "zero-dpm-ffc");
}

// The first operand chooses the map; the optional second names the output file. Without one, the
// pixels go to standard output as "x,y" lines.
void RunReadMap(Context& c) {
    const std::string& kindName = c.operands()[0];
    if (kindName != "dead" && kindName != "hot")
        throw CliError(Exit::Usage, "read-map reads the dead or the hot pixel map, not '" + kindName + "'");
    const PixelMapKind kind = kindName == "dead" ? PixelMapKind::Dead : PixelMapKind::Hot;
    const std::string file = c.operands().size() > 1 ? c.operands()[1] : std::string();
    std::error_code ec;
    // Asked before the camera is read, so a refusal costs no transfer. With the error_code
    // overload, a path whose existence cannot be checked counts as absent.
    if (!file.empty() && std::filesystem::exists(file, ec) &&
        !c.op.Ask("File <" + file + "> exists. Do you want to replace it?", "Tessel"))
        throw CliError(Exit::NotPermitted,
                       "read-map " + kindName + ": " + file + " exists: give --yes to replace it");

    const PixelMapRead map = ReadPixelMap(c.session.Link(), kind);
    QJsonArray pixels;
    // Added to the result even for a read cut short, so JSON shows the pixels gathered before the
    // failure.
    for (const PixelRow& p : map.pixels) {
        QJsonObject o;
        o["x"] = p.x;
        o["y"] = p.y;
        pixels.append(o);
    }
    QJsonObject& o = c.out.Result();
    o["map"] = Q(kindName);
    o["pixels"] = pixels;
    // JSON null when no file was given.
    o["file"] = file.empty() ? QJsonValue() : QJsonValue(Q(file));
    if (!map.Ok()) {
        // Sixteen bytes hold "0x", six or more hex digits and the terminator; snprintf truncates
        // anything longer.
        char where[16];
        std::snprintf(where, sizeof where, "0x%06X", map.failedAddress);
        // A map cut short is not written: it would pass for the whole map.
        const std::string notWritten = file.empty() ? "" : "; " + file + " not written";
        // Unsteady reads get their own message. Any other failure counts as a lost camera when its
        // result is negative, otherwise as a failure.
        if (map.result == kMapReadsDisagree)
            throw CliError(Exit::Failed, "read-map " + kindName + ": the word at " + where +
                                             " read otherwise at each read (a noisy line?)" + notWritten);
        throw CliError(map.result < 0 ? Exit::NoCamera : Exit::Failed,
                       "read-map " + kindName + ": the read at " + where + " failed (" +
                           ResultText(map.result) + ") after " + std::to_string(map.pixels.size()) +
                           " pixels" + notWritten);
    }
    if (file.empty()) {
        for (const PixelRow& p : map.pixels) c.out.Line(std::to_string(p.x) + "," + std::to_string(p.y));
        return;
    }
    std::string error;
    // A failed write keeps its error text and ends with BadFile; the pixels are already in the
    // JSON result.
    if (!WritePixelMapFile(file, map.pixels, error))
        throw CliError(Exit::BadFile, "cannot write " + file + ": " + error);
    c.out.Line("Wrote " + std::to_string(map.pixels.size()) + " " + kindName + " pixels to " + file);
}

} // namespace tessel::cli
