// "verify" and "diff": register files against the camera or each other,
// parameter by parameter, through the core's comparison.
#include "cli/Commands.h"
#include "cli/Params.h"

#include "link/RegisterCompare.h"

#include <QJsonArray>

namespace tessel::cli {

namespace {

// The operand that stands for the camera rather than a file; a file with this exact name has to be
// given with a path such as "./camera".
constexpr const char* kCameraOperand = "camera";

// A file that cannot be read throws BadFile with the reader's message; skipped lines only produce
// warnings.
RegisterFileContents readFile(Context& c, const std::string& path) {
    std::string error;
    std::optional<RegisterFileContents> contents = ReadRegisterFile(path, error);
    if (!contents) throw CliError(Exit::BadFile, error);
    for (int line : contents->skippedLines)
        c.out.Error("tessel-cli: " + path + ": line " + std::to_string(line) +
                    " is no register command and is not compared");
    return std::move(*contents);
}

RegisterValues readCamera(Context& c, const std::vector<uint16_t>& addresses) {
    RegisterValues values;
    uint16_t failed = 0;
    if (const int r = ReadCameraRegisters(c.session.Link(), addresses, values, failed); r != 0) {
        // A negative result means no camera and a positive one a refusal; `failed` holds the
        // register that failed.
        throw CliError(r < 0 ? Exit::NoCamera : Exit::Failed, "cannot read register " +
                                                                  RegisterAddressText(failed) +
                                                                  " from the camera: " + ResultText(r));
    }
    return values;
}

// A side that lacks the parameter becomes JSON null.
QJsonValue sideJson(const ParamDifference& d, const std::optional<KivValue>& v) {
    return v ? ValueJson(d.type, *v) : QJsonValue();
}

// Prints the differences as "NAME: A-NAME VALUE, B-NAME VALUE" lines and as
// the JSON list; true when there were none.
bool report(Context& c, const std::vector<ParamDifference>& differences, const char* nameA,
            const char* nameB) {
    QJsonArray list;
    for (const ParamDifference& d : differences) {
        c.out.Line(d.name + ": " + nameA + " " + d.textA + ", " + nameB + " " + d.textB);
        QJsonObject o;
        o["name"] = Q(d.name);
        o["address"] = Q(RegisterAddressText(d.address));
        o[nameA] = Q(d.textA);
        o[nameB] = Q(d.textB);
        // The keys are "fileValue"/"cameraValue" or "aValue"/"bValue".
        o[QString(nameA) + "Value"] = sideJson(d, d.a);
        o[QString(nameB) + "Value"] = sideJson(d, d.b);
        list.append(o);
    }
    c.out.Result()["differences"] = list;
    c.out.Result()["match"] = differences.empty();
    return differences.empty();
}

} // namespace

void RunVerify(Context& c) {
    const std::string& path = c.operands()[0];
    const RegisterFileContents file = readFile(c, path);
    // Only the file's registers are read, so camera registers absent from the file are never
    // checked.
    const RegisterValues camera = readCamera(c, AddressesOf(file.values));
    const auto differences = CompareRegisters(c.session.Link(), file.values, camera);
    c.out.Result()["file"] = Q(path);
    c.out.Result()["registers"] = static_cast<int>(file.values.size());
    if (report(c, differences, "file", "camera")) {
        c.out.Line("The camera holds every value of " + path + " (" + std::to_string(file.values.size()) +
                   " registers)");
        return;
    }
    // Example: three differences give "3 parameters of x.rgs differ from the camera".
    const bool one = differences.size() == 1;
    throw CliError(Exit::Failed, std::to_string(differences.size()) +
                                     (one ? " parameter of " : " parameters of ") + path +
                                     (one ? " differs" : " differ") + " from the camera");
}

void RunDiff(Context& c) {
    const std::string& a = c.operands()[0];
    const std::string& b = c.operands()[1];
    // Either operand, or both, may name the camera instead of a file.
    const bool cameraA = a == kCameraOperand, cameraB = b == kCameraOperand;
    if (cameraA || cameraB)
        c.session.Connect();
    else
        c.session.LoadDocument(); // names and fields come from the definition document alone
    RegisterValues valuesA, valuesB;
    // Files are read first, because a camera side needs the other side's addresses.
    if (!cameraA) valuesA = readFile(c, a).values;
    if (!cameraB) valuesB = readFile(c, b).values;
    // The camera is read at the registers the other side holds.
    if (cameraA) valuesA = readCamera(c, AddressesOf(valuesB));
    // When both operands name the camera, each side is read at the other's empty address list, so
    // nothing is compared.
    if (cameraB) valuesB = readCamera(c, AddressesOf(valuesA));
    const auto differences = CompareRegisters(c.session.Link(), valuesA, valuesB);
    c.out.Result()["a"] = Q(a);
    c.out.Result()["b"] = Q(b);
    if (report(c, differences, "a", "b")) {
        c.out.Line("No differences");
        return;
    }
    // The differing parameters are already printed by report before this error ends the command.
    throw CliError(Exit::Failed, std::to_string(differences.size()) +
                                     (differences.size() == 1 ? " parameter differs" : " parameters differ"));
}

} // namespace tessel::cli
