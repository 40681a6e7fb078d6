// The commands that read and write settings, register files and spaces.
#include "cli/Commands.h"
#include "cli/Params.h"

#include "base/Profile.h"
#include "link/CameraOps.h"

#include <QJsonArray>

#include <cstdio>
#include <fnmatch.h>
#include <map>

namespace tessel::cli {

namespace {

// Upper-case hexadecimal padded with zeros to digits, e.g. hex(0x1F, 4) gives "001F". The 16-byte
// buffer fits the eight digits of any uint32_t.
std::string hex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// An unknown name or mnemonic is a command-line error (status 2), not a camera failure.
ParamRef requireParam(Context& c, const std::string& name) {
    std::optional<ParamRef> p = FindParam(c.session.Link(), name);
    if (!p) throw CliError(Exit::Usage, "no parameter or mnemonic '" + name + "' (see 'tessel-cli list')");
    return *p;
}

// Reads a parameter; a failed read ends the command.
KivValue readOrFail(Context& c, const ParamRef& p) {
    // A negative result means the camera did not answer and becomes NoCamera (4). A positive one
    // means the read failed and becomes Failed (1).
    KivValue v;
    const int r = ReadParam(c.session.Link(), p.desc, v);
    if (r != 0)
        throw CliError(r < 0 ? Exit::NoCamera : Exit::Failed,
                       "cannot read " + p.desc.name + ": " + ResultText(r));
    return v;
}

// An empty string becomes JSON null rather than "".
QJsonValue orNull(const std::string& s) {
    return s.empty() ? QJsonValue() : QJsonValue(Q(s));
}

// The names of the settings spaces and the command parameters that use them.
struct Space {
    const char* name;
    const char* loadParam;
    const char* saveParam;
    // The value BootFrom takes for this space. RunSaveTo also uses 0 to pick the factory space,
    // which needs the profile's permission and confirmation.
    int bootValue;
};
constexpr Space kSpaces[] = {
    {"factory", "LoadFromFactory", "SaveToFactory", 0},
    {"user1", "LoadFromU1", "SaveToU1", 1},
    {"user2", "LoadFromU2", "SaveToU2", 2},
};

// Names match exactly, so "User1" is rejected as a usage error that lists the valid names.
const Space& spaceOf(const std::string& name) {
    for (const Space& s : kSpaces)
        if (name == s.name) return s;
    throw CliError(Exit::Usage, "no settings space '" + name + "': factory, user1 or user2");
}

// The texts of the About box for the firmware register.
QJsonObject firmwareOf(uint32_t major, uint32_t minor, std::string& text) {
    // Fills text for the plain output and returns the object for JSON. The register is printed as
    // "0x" and eight hex digits, e.g. a major value of 0x1A gives "0x0000001A"; an empty kind or
    // sensor becomes null.
    const FirmwareVersion fw = DescribeFirmware(major, minor);
    text = fw.Text() + " (minor " + fw.build + ")";
    QJsonObject o;
    o["register"] = Q("0x" + hex(major, 8));
    o["version"] = Q(fw.version);
    o["kind"] = fw.kind.empty() ? QJsonValue() : QJsonValue(Q(fw.kind));
    o["sensor"] = fw.sensor.empty() ? QJsonValue() : QJsonValue(Q(fw.sensor));
    o["minor"] = Q(fw.build);
    return o;
}

} // namespace

void RunInfo(Context& c) {
    CCameraLink& link = c.session.Link();
    int64_t major = 0, minor = 0;
    // Only a failed FW_MAJOR_REV read ends the command. FW_MINOR_REV's result is not checked, so
    // minor stays 0 when that read fails.
    if (int r = link.GetParamInt("FW_MAJOR_REV", major); r != 0)
        throw CliError(r < 0 ? Exit::NoCamera : Exit::Failed,
                       "cannot read the firmware version: " + ResultText(r));
    link.GetParamInt("FW_MINOR_REV", minor);
    std::string firmware;
    const QJsonObject fw = firmwareOf(static_cast<uint32_t>(major), static_cast<uint32_t>(minor), firmware);

    QJsonObject limits;
    limits["lineSize"] = static_cast<qint64>(link.LineSizeLimit());
    limits["frameSize"] = static_cast<qint64>(link.FrameSizeLimit());
    limits["horizontal"] = static_cast<qint64>(link.HorizontalLimit());
    limits["vertical"] = static_cast<qint64>(link.VerticalLimit());

    QJsonObject& o = c.out.Result();
    o["port"] = Q(c.session.PortPath());
    // The index exists only for a library port; a serial device gets null.
    o["index"] = c.session.IsLibrary() ? QJsonValue(c.session.Index()) : QJsonValue();
    o["baudRate"] = static_cast<qint64>(c.session.BaudRate());
    o["model"] = Q(link.ModelName());
    o["serial"] = Q(link.SerialNumber());
    o["modelIndex"] = link.ModelIndex();
    o["series"] = Q(link.SeriesTag());
    o["color"] = link.IsColor();
    o["firmware"] = fw;
    o["limits"] = limits;
    // The JSON value is true exactly when AreaFeature() returns 0.
    o["areaFeature"] = link.AreaFeature() == 0;
    o["camdef"] = Q(c.session.Document()->Name());

    c.out.Line("Port:       " + c.session.PortText());
    c.out.Line("Baud rate:  " + std::to_string(c.session.BaudRate()));
    c.out.Line("Model:      " + link.ModelName());
    c.out.Line("Serial:     " + link.SerialNumber());
    c.out.Line("Firmware:   " + firmware);
    c.out.Line("Series:     " + link.SeriesTag() + (link.SeriesTag() == "_IDS" ? " (SDI)" : ""));
    c.out.Line(std::string("Colour:     ") + (link.IsColor() ? "yes" : "no (monochrome)"));
    c.out.Line("Model index:" + std::string(" ") + std::to_string(link.ModelIndex()));
    c.out.Line("Line size:  " + std::to_string(link.LineSizeLimit()) + " (horizontal limit " +
               std::to_string(link.HorizontalLimit()) + ")");
    c.out.Line("Frame size: " + std::to_string(link.FrameSizeLimit()) + " (vertical limit " +
               std::to_string(link.VerticalLimit()) + ")");
    c.out.Line("Definition: " + c.session.Document()->Name());
}

// Reads the operands in order, and the first unknown name or failed read throws. Lines already
// printed stay printed, but the "parameters" list is stored only after the last one succeeds.
void RunGet(Context& c) {
    QJsonArray list;
    for (const std::string& name : c.operands()) {
        const ParamRef p = requireParam(c, name);
        const KivValue v = readOrFail(c, p);
        // Only integer parameters get a value label.
        const std::string label = p.desc.type == KivParam_Int ? ValueLabel(c.session.Link(), p, v.i) : "";
        c.out.Line(p.desc.name + " = " + ValueText(p.desc.type, v) +
                   (label.empty() ? "" : " (" + label + ")"));
        QJsonObject o;
        o["name"] = Q(p.desc.name);
        o["mnemonic"] = orNull(p.Mnemonic());
        o["type"] = TypeName(p.desc.type);
        o["value"] = ValueJson(p.desc.type, v);
        o["label"] = orNull(label);
        list.append(o);
    }
    c.out.Result()["parameters"] = list;
}

// Every pair is resolved and parsed before anything is written, so a bad last pair leaves the
// camera untouched. The writes then go in command-line order, and the first one CheckWrite rejects
// stops the rest.
void RunSet(Context& c) {
    CCameraLink& link = c.session.Link();
    // Everything is checked before the first write.
    std::vector<std::pair<ParamRef, KivValue>> writes;
    // ParseArgs has already made the operand count even for set, so i + 1 always indexes a value.
    for (size_t i = 0; i + 1 < c.operands().size(); i += 2) {
        const ParamRef p = requireParam(c, c.operands()[i]);
        // A Local parameter, or one bound to no register, cannot be written to the camera and is
        // refused before any write.
        if (p.desc.access == KivAccess_Local || !p.bound)
            throw CliError(Exit::Usage,
                           p.desc.name +
                               " is a setting of the program only; the camera has no register for it");
        std::string error;
        std::optional<KivValue> v = ParseValue(p, c.operands()[i + 1], error);
        if (!v) throw CliError(Exit::Usage, p.desc.name + ": " + error);
        writes.emplace_back(p, *v);
    }
    QJsonArray list;
    for (const auto& [p, v] : writes) {
        // A switch set to the value the program last knew is not sent at all,
        // so the camera's value is read first; the read also gives a later
        // refusal of the same kind its own report.
        if (p.desc.type != KivParam_Int &&
            (p.desc.access == KivAccess_ReadWrite || p.desc.access == KivAccess_ReadOnly))
            readOrFail(c, p);
        // The operator's messages are captured around the write so CheckWrite can report the
        // camera's own text.
        c.op.BeginCapture();
        const int result = WriteParam(link, p, v, c.session.Echo());
        const auto captured = c.op.EndCapture();
        CheckWrite(result, captured, "set " + p.desc.name + " " + ValueText(p.desc.type, v));
        // kBoolUnchanged means no command went out. The line then says "(unchanged)" and the JSON
        // has "written": false.
        const bool sent = result != link::kBoolUnchanged;
        c.out.Line(p.desc.name + " = " + ValueText(p.desc.type, v) + (sent ? "" : " (unchanged)"));
        QJsonObject o;
        o["name"] = Q(p.desc.name);
        o["value"] = ValueJson(p.desc.type, v);
        o["written"] = sent;
        list.append(o);
    }
    c.out.Result()["parameters"] = list;
}

// The pattern defaults to "*". A failed read does not end the command: the row shows "---------"
// and its JSON value is null, with the error text. Only an explicit pattern that matches nothing
// throws.
void RunList(Context& c) {
    CCameraLink& link = c.session.Link();
    const std::string pattern = c.operands().empty() ? "*" : c.operands()[0];
    auto matches = [&](const std::string& s) {
        // An empty name never matches, so a parameter without a mnemonic is matched on its name
        // alone. FNM_CASEFOLD makes the match ignore case, e.g. "gain*" matches "GainMode".
        return !s.empty() && fnmatch(pattern.c_str(), s.c_str(), FNM_CASEFOLD) == 0;
    };
    QJsonArray list;
    int shown = 0;
    for (const ParamRef& p : AllParams(link)) {
        if (!matches(p.desc.name) && !matches(p.Mnemonic())) continue;
        ++shown;
        KivValue v;
        const int r = ReadParam(link, p.desc, v);
        const auto labels = ValueLabels(link, p);
        std::string label;
        QJsonArray labelList;
        for (const auto& [id, text] : labels) {
            // The current value's label is looked up only when the read succeeded and the
            // parameter is an integer.
            if (r == 0 && p.desc.type == KivParam_Int && id == v.i) label = text;
            QJsonObject l;
            l["value"] = static_cast<qint64>(id);
            l["label"] = Q(text);
            labelList.append(l);
        }
        QJsonObject o;
        o["name"] = Q(p.desc.name);
        o["mnemonic"] = orNull(p.Mnemonic());
        o["type"] = TypeName(p.desc.type);
        o["access"] = AccessName(p.desc.access);
        o["address"] = p.bound ? QJsonValue(Q("0x" + hex(p.binding.address, 4))) : QJsonValue();
        o["value"] = r == 0 ? ValueJson(p.desc.type, v) : QJsonValue();
        if (r != 0) o["error"] = Q(ResultText(r));
        o["label"] = orNull(label);
        if (p.desc.type == KivParam_Int) {
            o["min"] = static_cast<qint64>(p.desc.nMin);
            o["max"] = static_cast<qint64>(p.desc.nMax);
        } else if (p.desc.type == KivParam_Float) {
            o["min"] = p.desc.fMin;
            o["max"] = p.desc.fMax;
        }
        o["labels"] = labelList;
        list.append(o);

        if (!c.out.Json()) {
            // A field longer than its width pushes the later columns right, and snprintf cuts a
            // line longer than 256 bytes.
            char line[256];
            const std::string value = r == 0 ? ValueText(p.desc.type, v) : "---------";
            std::snprintf(line, sizeof line, "%-30s %-8s %-5s %-14s %s", p.desc.name.c_str(),
                          p.Mnemonic().c_str(), AccessName(p.desc.access), value.c_str(),
                          RangeText(p.desc).c_str());
            std::string text = line;
            if (!label.empty()) text += "  = " + label;
            if (!labels.empty()) {
                text += "  [";
                for (size_t i = 0; i < labels.size(); ++i)
                    text += (i ? ", " : "") + std::to_string(labels[i].first) + " " + labels[i].second;
                text += "]";
            }
            c.out.Line(text);
        }
    }
    if (shown == 0 && !c.operands().empty())
        throw CliError(Exit::Usage, "no parameter or mnemonic matches '" + pattern + "'");
    c.out.Result()["parameters"] = list;
}

// Joins the words, drops one prefix at the front of the joined text and removes the spaces.
// Example: "0x5701" and "0000" give "57010000". The link then checks the hex text itself.
void RunRaw(Context& c) {
    std::string frame;
    for (const std::string& word : c.operands()) frame += word;
    for (const char* prefix : {"HEX:", "hex:", "0x", "0X"})
        if (frame.starts_with(prefix)) {
            frame.erase(0, std::string_view(prefix).size());
            break;
        }
    std::erase(frame, ' ');
    CCameraLink::Response response{};
    uint32_t length = 0;
    c.op.BeginCapture();
    const int result = c.session.Link().SendByteCommand(frame, response, length);
    const auto captured = c.op.EndCapture();
    // A failure with no answer bytes and a captured message means the link rejected the frame text
    // itself. It becomes a usage error that carries the link's message.
    if (result == link::kFailed && length == 0 && !captured.empty())
        throw CliError(Exit::Usage,
                       "raw: " + CliOperator::OneLine(captured.back().text) + ", not '" + frame + "'");

    std::string bytes;
    for (uint32_t i = 0; i < length && i < response.size(); ++i)
        bytes += (i ? " " : "") + hex(response[i], 2);
    QJsonObject& o = c.out.Result();
    o["frame"] = Q(frame);
    o["result"] = result;
    o["response"] = Q(bytes);
    if (result == link::kRefused) {
        // The camera's error code is the second answer byte, or 0 when fewer than two bytes came
        // back.
        const int code = length > 1 ? response[1] : 0;
        o["cameraError"] = code;
        throw CliError(Exit::Failed,
                       "raw " + frame + ": refused by the camera: " + CameraErrorText(code) + " (error " +
                           std::to_string(code) + ")",
                       code);
    }
    if (result != 0) throw CliError(Exit::NoCamera, "raw " + frame + ": " + ResultText(result));
    std::string text = "answer: " + bytes;
    // A 6-digit frame is a 3-byte read. With at least 5 answer bytes, bytes 1 to 4 form a
    // big-endian value; e.g. bytes 00 00 01 2C there give 0x0000012C = 300.
    if (frame.size() == 6 && length >= 5) {
        const uint32_t data = uint32_t(response[1]) << 24 | uint32_t(response[2]) << 16 |
                              uint32_t(response[3]) << 8 | response[4];
        o["data"] = static_cast<qint64>(data);
        text += "  (0x" + hex(data, 8) + " = " + std::to_string(data) + ")";
    }
    c.out.Line(text);
}

void RunSaveRgs(Context& c) {
    CCameraLink& link = c.session.Link();
    // The register file holds the stored values: take them fresh from the camera.
    int count = 0;
    // Every bound workspace parameter is read first, so the file gets the camera's current values.
    // A failed read ends the command before the file is written.
    for (const ParamRef& p : AllParams(link)) {
        if (!p.bound || !p.binding.workspace) continue;
        readOrFail(c, p);
        ++count;
    }
    const std::string& path = c.operands()[0];
    c.op.BeginCapture();
    const int result = link.SaveWorkspaceToFile(path);
    const auto captured = c.op.EndCapture();
    if (result != 0)
        throw CliError(Exit::BadFile, captured.empty() ? "cannot write " + path
                                                       : CliOperator::OneLine(captured.back().text));
    c.out.Result()["file"] = Q(path);
    c.out.Result()["parameters"] = count;
    c.out.Line("Saved " + std::to_string(count) + " workspace parameters to " + path);
}

void RunLoadRgs(Context& c) {
    CCameraLink& link = c.session.Link();
    const std::string& path = c.operands()[0];
    // LoadWorkspaceFromFile returns one result, so the difference in the link's transaction count
    // gives the number of commands actually sent.
    const uint64_t before = link.TransactionCount();
    c.op.BeginCapture();
    const int result = link.LoadWorkspaceFromFile(path);
    const auto captured = c.op.EndCapture();
    const uint64_t sent = link.TransactionCount() - before;

    int refused = 0, failed = 0, skipped = 0;
    std::string notHeld;
    QJsonArray problems;
    // Sorts each captured message. With kNotHeld, the last message is the read-back report. "could
    // not be read back" or "nRet:" counts as no answer, and "Error: <..>" counts as refused. Any
    // other message with the error icon throws at once, and the rest count as skipped lines. Each
    // counted message goes to stderr and into "problems".
    for (const auto& m : captured) {
        std::string line = CliOperator::OneLine(m.text);
        unsigned first = 0, code = 0;
        if (result == link::kNotHeld && &m == &captured.back()) {
            notHeld = line; // the read-back names what differs
        } else if (m.text.find("could not be read back") != std::string::npos) {
            ++failed;
        } else if (const size_t at = m.text.find("Error: <");
                   at != std::string::npos &&
                   std::sscanf(m.text.c_str() + at, "Error: <%2x%2x>", &first, &code) == 2) {
            ++refused;
            line += ": " + std::string(CameraErrorText(static_cast<int>(code)));
        } else if (m.text.find("nRet:") != std::string::npos) {
            ++failed;
        } else if (m.icon == Icon::Error) {
            throw CliError(Exit::BadFile, line);
        } else {
            ++skipped;
        }
        c.out.Error("tessel-cli: load-rgs: " + line);
        problems.append(Q(line));
    }
    QJsonObject& o = c.out.Result();
    o["file"] = Q(path);
    o["commands"] = static_cast<qint64>(sent);
    o["problems"] = problems;
    // When several kinds occur, the order of the checks picks the exit status: no answer (4), then
    // refusals (1), then values not held (1), then skipped lines (5). Example: 2 refused and 1
    // skipped lines end with status 1.
    if (failed)
        throw CliError(Exit::NoCamera, path + ": " + std::to_string(failed) + " of " + std::to_string(sent) +
                                           " commands got no answer from the camera");
    if (refused)
        throw CliError(Exit::Failed, path + ": the camera refused " + std::to_string(refused) + " of " +
                                         std::to_string(sent) + " commands");
    if (!notHeld.empty()) throw CliError(Exit::Failed, notHeld);
    if (skipped)
        throw CliError(Exit::BadFile, path + ": " + std::to_string(skipped) +
                                          " lines are no register commands and were not sent");
    c.out.Line("Sent " + std::to_string(sent) + " commands from " + path);
}

void RunDump(Context& c) {
    CCameraLink& link = c.session.Link();
    const std::string& path = c.operands()[0];
    c.op.BeginCapture();
    const int result = link.WriteRegisterDump(path);
    const auto captured = c.op.EndCapture();
    if (result != 0)
        throw CliError(Exit::BadFile, captured.empty() ? "cannot write " + path
                                                       : CliOperator::OneLine(captured.back().text));
    // The dump can be written after the camera has fallen silent, so the connection is checked
    // afterwards to report that case as NoCamera.
    if (!link.IsConnected())
        throw CliError(Exit::NoCamera,
                       "the camera stopped answering while " + path +
                           " was written; registers it did not answer hold the program's values");
    c.out.Result()["file"] = Q(path);
    c.out.Line("Wrote the register dump to " + path);
}

void RunLoadFrom(Context& c) {
    const Space& s = spaceOf(c.operands()[0]);
    // Loading is started by writing 0 to the space's load parameter through WriteInt, which
    // reports a failure itself.
    WriteInt(c.session, c.op, s.loadParam, 0, std::string("load-from ") + s.name);
    c.out.Result()["space"] = s.name;
    c.out.Line(std::string("Loaded the settings of ") + s.name);
}

void RunSaveTo(Context& c) {
    const Space& s = spaceOf(c.operands()[0]);
    const std::string what = std::string("save-to ") + s.name;
    // The factory space needs Factory non-zero in the profile and a yes from Ask, which --yes
    // gives. It is saved with SaveToFactorySpace, not through saveParam.
    if (s.bootValue == 0) {
        if (Profile::GetInt(ini::Communications, "Factory") == 0)
            throw CliError(Exit::NotPermitted,
                           what + ": not enabled: set Factory=1 in section [Communications] of " +
                               Profile::Path());
        if (!c.op.Ask("Do you want to save current settings to Factory Space?", "Tessel"))
            throw CliError(Exit::NotPermitted, what + ": not confirmed: give --yes");
        c.op.BeginCapture();
        const FactorySaveOutcome outcome = SaveToFactorySpace(c.session.Link());
        const auto captured = c.op.EndCapture();
        // Names the supervisor step that failed, so the error says whether entering or leaving
        // supervisor mode went wrong; a failure elsewhere adds nothing.
        const char* step = outcome.failed == FactorySaveStep::EnterSupervisor   ? " (supervisor mode)"
                           : outcome.failed == FactorySaveStep::LeaveSupervisor ? " (leaving supervisor mode)"
                                                                                : "";
        CheckWrite(outcome.result, captured, what + step);
    } else {
        WriteInt(c.session, c.op, s.saveParam, 0, what);
    }
    c.out.Result()["space"] = s.name;
    c.out.Line(std::string("Saved the settings to ") + s.name);
}

void RunBootFrom(Context& c) {
    const Space& s = spaceOf(c.operands()[0]);
    // BootFrom takes the space's bootValue: 0 factory, 1 user1, 2 user2.
    WriteInt(c.session, c.op, "BootFrom", s.bootValue, std::string("boot-from ") + s.name);
    c.out.Result()["space"] = s.name;
    c.out.Line(std::string("The camera boots from ") + s.name);
}

void RunSoftReset(Context& c) {
    uint8_t code = 0;
    // A refusal becomes Failed (1) carrying the camera's code. Any other non-zero result counts as
    // no answer (4).
    const int result = SoftResetCamera(c.session.Link(), code);
    if (result == link::kRefused) {
        throw CliError(Exit::Failed,
                       std::string("soft-reset: refused by the camera: ") + CameraErrorText(code) +
                           " (error " + std::to_string(code) + ")",
                       code);
    }
    if (result != 0) throw CliError(Exit::NoCamera, "soft-reset: " + ResultText(result));
    c.out.Result()["reset"] = true;
    c.out.Line("The camera was reset");
}

} // namespace tessel::cli
