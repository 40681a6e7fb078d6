// The camera link's register files: saving the workspace (".rgs"), writing
// the register dump and loading a workspace file back into the camera. The
// formats themselves are in model/RegisterFiles.
#include "link/CameraLink.h"

#include "base/Operator.h"
#include "link/LinkInternal.h"
#include "link/RegisterCompare.h"
#include "model/RegisterFiles.h"

#include <QDateTime>
#include <QLocale>

#include <filesystem>
#include <fstream>
#include <vector>

namespace tessel {

using detail::Format;

namespace {

// A register file is a few kB; anything far larger is not one.
constexpr std::uintmax_t kMaxRegisterFileSize = 16u << 20;

// A line as it may be shown to the operator: printable, and not too long.
std::string shownLine(const std::string& line) {
    std::string out;
    for (char c : line.substr(0, 40)) {
        auto u = static_cast<unsigned char>(c);
        out.push_back(u >= 0x20 && u < 0x7F ? c : '?');
    }
    if (line.size() > 40) out += "...";
    return out;
}

const char* lineProblem(WorkspaceLine::Kind kind) {
    switch (kind) {
    case WorkspaceLine::TooLong:
        return "is too long";
    case WorkspaceLine::NotText:
        return "holds characters that are not text";
    default:
        return "is not a register command";
    }
}

} // namespace

int CCameraLink::writeFile(const std::string& path, const std::string& text) {
    std::string error;
    if (WriteFileReplacing(path, text, error)) return 0;
    KLOG(1, 5, "Cannot write <%s>: %s", path.c_str(), error.c_str());
    m_operator->Inform(Format("Cannot write the file <%s>\n%s", path.c_str(), error.c_str()), "Error",
                       Icon::Error);
    return link::kFailed;
}

int CCameraLink::SaveWorkspaceToFile(const std::string& path) {
    WaitScope wait(*m_wait, "Write Registers to .RGS file. Wait please");
    RegisterImage image;
    for (const _KivStParam& p : detail::AllParams(*this)) {
        RegisterBinding b;
        if (binding(p.name, b) && b.workspace) ComposeParam(image, p, b);
    }
    return writeFile(path, FormatWorkspace(image));
}

int CCameraLink::WriteRegisterDump(const std::string& path) {
    WaitScope wait(*m_wait, "Write dump to file. Wait please");
    RegisterImage image;
    for (const _KivStParam& listed : detail::AllParams(*this)) {
        RegisterBinding b;
        if (!binding(listed.name, b) || !DumpTakes(listed.name, b)) continue;
        // A fresh value from the camera; a failed read leaves the stored one.
        switch (listed.type) {
        case KivParam_Int: {
            int64_t v = 0;
            GetParamInt(listed.name, v);
            break;
        }
        case KivParam_Bool: {
            bool v = false;
            GetParamBool(listed.name, v);
            break;
        }
        case KivParam_Float: {
            double v = 0;
            GetParamFloat(listed.name, v);
            break;
        }
        case KivParam_String: {
            std::string v;
            GetParamString(listed.name, v);
            break;
        }
        default:
            break;
        }
        _KivStParam p;
        if (GetParamData(listed.name, &p) == KivOk) ComposeParam(image, p, b);
    }
    const QDateTime now = QDateTime::currentDateTime();
    DumpHeader header;
    header.model = m_strModelName;
    header.serial = m_strSerialNumber;
    header.date = QLocale::system().toString(now.date(), QLocale::ShortFormat).toStdString();
    header.time = now.time().toString("HH:mm").toStdString();
    return writeFile(path, FormatRegisterDump(header, image));
}

int CCameraLink::LoadWorkspaceFromFile(const std::string& path) {
    KLOG(1, 5, "Load Workspace From File <%s>", path.c_str());
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in || size > kMaxRegisterFileSize) {
        m_operator->Inform(Format("Cannot read the register file <%s>", path.c_str()), "Error", Icon::Error);
        return link::kFailed;
    }
    WaitScope wait(*m_wait, "Write Registers to Camera. Wait please");
    // The commands, in file order; a line that is none is never sent (a
    // half-read frame could write a wrong value).
    std::vector<WorkspaceLine> commands;
    RegisterValues written;
    int lineNumber = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const WorkspaceLine parsed = ParseWorkspaceLine(line);
        if (parsed.kind == WorkspaceLine::Empty) continue;
        if (parsed.kind != WorkspaceLine::Command) {
            KLOG(1, 5, "Line %d skipped: %s", lineNumber, lineProblem(parsed.kind));
            m_operator->Inform(Format("Line %d of the register file %s:\n<%s>", lineNumber,
                                      lineProblem(parsed.kind), shownLine(line).c_str()),
                               "Tessel", Icon::Warning);
            continue;
        }
        commands.push_back(parsed);
        if (const auto w = WrittenRegister(parsed)) written[w->first] = w->second;
    }
    int result = sendWorkspaceCommands(commands);
    if (result != 0) return result;

    // An acknowledged write is not yet a held value: a byte changed on the
    // line can write another value or another register. What the camera
    // holds is read back; the file is sent once more when it differs.
    std::vector<ParamDifference> differences;
    for (int pass = 0; pass < 2; ++pass) {
        uint16_t failed = 0;
        if (const int read = CheckWrittenRegisters(*this, written, differences, failed); read != 0) {
            m_operator->Inform(Format("The registers written from <%s> could not be read back: register "
                                      "0x%04X, nRet: %d",
                                      path.c_str(), failed, read),
                               "Tessel", Icon::Warning);
            return read;
        }
        if (differences.empty()) return 0;
        KLOG(1, 5, "%zu parameters differ from the file after the load: sending it again",
             differences.size());
        if (pass == 0 && (result = sendWorkspaceCommands(commands)) != 0) return result;
    }
    std::string list;
    for (size_t i = 0; i < differences.size() && i < 10; ++i)
        list += "\n  " + differences[i].name + ": camera " + differences[i].textB + ", file " +
                differences[i].textA;
    if (differences.size() > 10) list += Format("\n  and %zu more", differences.size() - 10);
    m_operator->Inform(
        Format("The camera does not hold what the register file <%s> wrote:%s", path.c_str(), list.c_str()),
        "Tessel", Icon::Warning);
    return link::kNotHeld;
}

int CCameraLink::sendWorkspaceCommands(const std::vector<WorkspaceLine>& commands) {
    int result = 0;
    for (const WorkspaceLine& command : commands) {
        Response response{};
        uint32_t length = 0;
        const std::span<const uint8_t> frame(command.bytes.data(), command.length);
        const int sent = Transact(frame, response, length, 0, Channel::Normal);
        const auto& c = command.bytes;
        KLOG(1, 5, "Cmd=<%02X %02X%02X ...> nRet = %d", c[0], c[1], c[2], sent);
        // The load goes on after a failed line, but its result stays the
        // file's: a later line that succeeds does not make the load a success.
        if (result == 0) result = sent;
        if (sent == link::kRefused) {
            m_operator->Inform(Format("Command: <%02X %02X%02X %02X%02X%02X%02X>\n  Error: <%02X%02X>", c[0],
                                      c[1], c[2], c[3], c[4], c[5], c[6], response[0], response[1]),
                               "Tessel", Icon::Warning);
        } else if (sent != 0) {
            m_operator->Inform(Format("Command: <%02X %02X%02X %02X%02X%02X%02X>\n   nRet: %d <0x%04X>", c[0],
                                      c[1], c[2], c[3], c[4], c[5], c[6], sent, static_cast<unsigned>(sent)),
                               "Tessel", Icon::Warning);
        }
    }
    return result;
}

} // namespace tessel
